// Byte streams. ReadBuffer and WriteBuffer move exactly the requested count or
// raise EReadError / EWriteError; a count of 0 does nothing. Concrete streams
// implement the three primitives.
#pragma once

#include "classlib/AnsiString.h"

#include <cstdint>
#include <span>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Move up to `count` bytes; return how many were moved (0 at the end, or
    // when the medium accepts no more). Never raise for a short count.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Return the new position; raise EStreamError where seeking is impossible.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    int64_t Size();
};

// A growable stream in memory; also serves as a read-only source over bytes.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : Bytes_(std::move(bytes)) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    const std::vector<uint8_t>& Bytes() const { return Bytes_; }

private:
    std::vector<uint8_t> Bytes_;
    int64_t Position_ = 0;
};

// A read-only view of bytes owned elsewhere (a loaded resource, a fuzz input).
class TViewStream : public TStream {
public:
    TViewStream(const void* data, int64_t size)
        : Data_(static_cast<const uint8_t*>(data)), Size_(size) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // The bytes from the position to the end, where they lie, for a reader
    // that takes them without a copy; none when positioned at or past the end.
    std::span<const uint8_t> Remaining() const {
        if (Position_ >= Size_) return {};
        return {Data_ + Position_, static_cast<size_t>(Size_ - Position_)};
    }

private:
    const uint8_t* Data_;
    int64_t Size_;
    int64_t Position_ = 0;
};
