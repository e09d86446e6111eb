// The count and CRC-32 of what a decode writes, for comparison with the
// payload's check record (PayloadCheck.h). The updater checks an extraction
// with it, and the packer's unpack and test commands check a payload the
// same way, so both agree on what "matches" means.
#pragma once

#include "classlib/Streams.h"
#include "codec/Crc32.h"
#include "codec/PayloadCheck.h"

#include <cstdint>

// Write-only and sequential, as the decoder writes. Writes go on to the
// destination, when there is one; what it accepts is counted and checked,
// and its short counts and errors come back unchanged. Without a destination
// every byte is accepted. Seek only reports the count: moving raises
// EWriteError.
class TCheckingStream : public TStream {
public:
    explicit TCheckingStream(TStream* destination) : Destination_(destination) {}

    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // The decoder's way of taking the CRC while the bytes are still in
    // cache: continues it over `count` bytes that the next writes will
    // carry, in order, so that a write counts them without reading them
    // again. A write that comes short leaves the CRC over bytes that were not
    // accepted; the decode fails on that short count anyway.
    void Digest(const void* bytes, int32_t count);

    uint64_t Count() const { return Count_; }
    uint32_t Crc() const { return Crc_; }
    bool Matches(const payload::CheckRecord& record) const {
        return Count_ == record.DecodedLength && Crc_ == record.Crc32;
    }

private:
    TStream* Destination_;
    Crc32 Tables_;
    uint32_t Crc_ = 0;
    uint64_t Count_ = 0;
    int64_t Ahead_ = 0; // bytes digested that no write has carried yet
};
