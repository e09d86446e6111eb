// Owning wrapper of a kernel handle and the stream primitives over one.
#pragma once

#include "Streams.h"

#include <windows.h>

#include <cstdint>

// Closes the handle in its destructor; cannot be copied. Empty when it holds
// INVALID_HANDLE_VALUE (what CreateFileA returns on failure).
class THandle {
public:
    THandle() = default;
    explicit THandle(HANDLE handle) : Handle_(handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle() { Close(); }

    explicit operator bool() const { return Handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return Handle_; }
    // Takes ownership of `handle`, closing the one held before.
    void Reset(HANDLE handle) {
        Close();
        Handle_ = handle;
    }
    void Close() {
        if (*this) CloseHandle(Handle_);
        Handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE Handle_ = INVALID_HANDLE_VALUE;
};

// ReadFile and WriteFile as TStream primitives: the count moved, 0 on failure.
int32_t ReadHandle(HANDLE handle, void* buffer, int32_t count);
int32_t WriteHandle(HANDLE handle, const void* buffer, int32_t count);
// The new position; raises EReadError when the position is impossible.
int64_t SeekHandle(HANDLE handle, int64_t offset, TSeekOrigin origin);
