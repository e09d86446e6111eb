// A resource of the program's own module as a read-only stream.
#pragma once

#include "classlib/Streams.h"

#include <cstdint>
#include <span>

// Over the bytes FindModuleResource finds (Resources.h), positioned at 0.
// The constructor raises EResNotFound(name) when there are none; Write
// always returns 0.
class TResourceStream : public TViewStream {
public:
    TResourceStream(const char* name, const char* type);

private:
    explicit TResourceStream(std::span<const uint8_t> bytes)
        : TViewStream(bytes.data(), static_cast<int64_t>(bytes.size())) {}
};
