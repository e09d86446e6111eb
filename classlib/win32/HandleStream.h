// A stream over a kernel file handle.
#pragma once

#include "classlib/Streams.h"
#include "classlib/win32/Handle.h"

#include <cstdint>

// Owns its handle (empty when default-constructed). Read and Write are
// ReadFile and WriteFile: the count moved, 0 on failure or at the end; a
// count of 0 or less moves nothing. Seek raises EReadError when the position
// is impossible (before the start) or the handle cannot seek.
class THandleStream : public TStream {
public:
    THandleStream() = default;
    explicit THandleStream(HANDLE handle) : Handle_(handle) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    THandle& Handle() { return Handle_; }
    const THandle& Handle() const { return Handle_; }

private:
    THandle Handle_;
};
