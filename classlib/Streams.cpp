#include "classlib/Streams.h"

#include "classlib/Exceptions.h"

#include <algorithm>
#include <cstring>

void TStream::ReadBuffer(void* buffer, int32_t count) {
    auto* at = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const int32_t got = Read(at, count);
        if (got <= 0) throw EReadError();
        at += got;
        count -= got;
    }
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    const auto* at = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const int32_t put = Write(at, count);
        if (put <= 0) throw EWriteError();
        at += put;
        count -= put;
    }
}

int64_t TStream::Size() {
    const int64_t here = Position();
    const int64_t end = Seek(0, TSeekOrigin::soEnd);
    SetPosition(here);
    return end;
}

namespace {

int64_t NewPosition(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = current; break;
    case TSeekOrigin::soEnd: base = size; break;
    }
    if (offset < -base) throw EReadError();
    return base + offset;
}

int32_t Available(int64_t position, int64_t size, int32_t count) {
    if (count <= 0 || position >= size) return 0;
    return static_cast<int32_t>(std::min<int64_t>(count, size - position));
}

} // namespace

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    const int32_t n = Available(Position_, static_cast<int64_t>(Bytes_.size()), count);
    if (n > 0) std::memcpy(buffer, Bytes_.data() + Position_, static_cast<size_t>(n));
    Position_ += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const auto end = static_cast<size_t>(Position_) + static_cast<size_t>(count);
    if (end > Bytes_.size()) Bytes_.resize(end);
    std::memcpy(Bytes_.data() + Position_, buffer, static_cast<size_t>(count));
    Position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    Position_ = NewPosition(Position_, static_cast<int64_t>(Bytes_.size()), offset, origin);
    return Position_;
}

int32_t TViewStream::Read(void* buffer, int32_t count) {
    const int32_t n = Available(Position_, Size_, count);
    if (n > 0) std::memcpy(buffer, Data_ + Position_, static_cast<size_t>(n));
    Position_ += n;
    return n;
}

int32_t TViewStream::Write(const void*, int32_t) { return 0; }

int64_t TViewStream::Seek(int64_t offset, TSeekOrigin origin) {
    Position_ = NewPosition(Position_, Size_, offset, origin);
    return Position_;
}
