// A destination stream over a buffer allocated beforehand, so that timing a
// decode measures the decoder and one memcpy per piece, as a block decoder
// writing into its output buffer would do, and never a growing container.
#pragma once

#include "classlib/Exceptions.h"
#include "classlib/Streams.h"

#include <cstdint>
#include <cstring>
#include <span>

class BufferSink : public TStream {
public:
    explicit BufferSink(std::span<uint8_t> buffer) : Buffer_(buffer) {}

    // Accepts only what still fits, so a decoder writing past the buffer gets
    // a short count (EWriteError from WriteBuffer), never an overrun.
    int32_t Write(const void* buffer, int32_t count) override {
        const int64_t room = static_cast<int64_t>(Buffer_.size()) - Position_;
        const int64_t n = count <= 0 ? 0 : (count < room ? count : room);
        if (n > 0) std::memcpy(Buffer_.data() + Position_, buffer, static_cast<size_t>(n));
        Position_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Read(void*, int32_t) override { return 0; }
    // The sink only appends: Seek reports the position and refuses to move it.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        // The end of the data is the position, so soCurrent and soEnd agree.
        const int64_t target = origin == TSeekOrigin::soBeginning ? offset : Position_ + offset;
        if (target != Position_) throw EStreamError("BufferSink cannot seek");
        return Position_;
    }

    // Bytes written so far.
    int64_t Written() const { return Position_; }

private:
    std::span<uint8_t> Buffer_;
    int64_t Position_ = 0;
};
