/*
 * Builds the check record that ParseCheck accepts, with the same bytes on any host.
 */
#include "codec/PayloadCheck.h"

#include "codec/Crc32.h"

namespace payload {

std::array<uint8_t, CheckRecordSize> MakeCheckRecord(const uint8_t* decoded, size_t size) {
    const ::Crc32 crc;
    std::array<uint8_t, CheckRecordSize> raw{};
    for (size_t i = 0; i < 4; ++i) raw[i] = CheckSignature[i];
    // The cast is lossless only below 4 GiB: 2^32 would be stored as 0.
    StoreLE32(raw.data() + 4, static_cast<uint32_t>(size));
    StoreLE32(raw.data() + 8, crc.Update(0, decoded, size));
    StoreLE32(raw.data() + 12, 0);
    return raw;
}

} // namespace payload
