#include "codec/CheckingStream.h"

#include "classlib/Exceptions.h"

#include <algorithm>

int32_t TCheckingStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const int32_t put = Destination_ ? Destination_->Write(buffer, count) : count;
    if (put > 0) {
        const int32_t known = static_cast<int32_t>(std::min<int64_t>(Ahead_, put));
        Ahead_ -= known;
        Crc_ = Tables_.Update(Crc_, static_cast<const uint8_t*>(buffer) + known,
                              static_cast<size_t>(put - known));
        Count_ += static_cast<uint64_t>(put);
    }
    return put;
}

void TCheckingStream::Digest(const void* bytes, int32_t count) {
    if (count <= 0) return;
    Crc_ = Tables_.Update(Crc_, bytes, static_cast<size_t>(count));
    Ahead_ += count;
}

int64_t TCheckingStream::Seek(int64_t offset, TSeekOrigin origin) {
    const auto here = static_cast<int64_t>(Count_);
    // The end of what was written is the position, so soCurrent and soEnd agree.
    const int64_t target = origin == TSeekOrigin::soBeginning ? offset : here + offset;
    if (target != here) throw EWriteError();
    return here;
}
