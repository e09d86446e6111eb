// The verification record stored beside a payload: the decoded length and the
// CRC-32 of the decoded bytes. It lives in a resource of its own, named after
// the payload's, so the payload format itself stays unchanged and payloads
// made elsewhere still work without one.
//
//   offset 0  4 bytes  signature "ZQC1"
//   offset 4  32 bits  decoded length (little-endian)
//   offset 8  32 bits  CRC-32 (IEEE, as zlib computes it) of the decoded bytes
//   offset 12 32 bits  reserved, 0
#pragma once

#include "codec/PayloadFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace payload {

inline constexpr int32_t CheckRecordSize = 16;
inline constexpr uint8_t CheckSignature[4] = {'Z', 'Q', 'C', '1'};

struct CheckRecord {
    uint32_t DecodedLength;
    uint32_t Crc32;
};

// The record of `decoded`, the bytes a payload decodes to, as the
// resource and the file hold it. `size` is below 4 GiB, as every payload's
// decoded length is (MaxEncodeInput).
std::array<uint8_t, CheckRecordSize> MakeCheckRecord(const uint8_t* decoded, size_t size);

// A signature as text, for messages and help texts ("ZQC1").
template <class Byte> std::string_view SignatureText(const Byte (&signature)[4]) {
    return {reinterpret_cast<const char*>(signature), 4};
}

// False when the bytes are not a check record of this layout.
inline bool ParseCheck(const uint8_t* raw, int64_t size, CheckRecord& out) {
    if (size != CheckRecordSize) return false;
    for (int i = 0; i < 4; ++i)
        if (raw[i] != CheckSignature[i]) return false;
    out.DecodedLength = LoadLE32(raw + 4);
    out.Crc32 = LoadLE32(raw + 8);
    return true;
}

} // namespace payload
