// Pack, then unpack with the real decoder: the bytes must come back exactly,
// in one block and cut into small ones, and the checking stream they pass
// through must give the CRC-32 that every path of Crc32 gives for the input.
#include "classlib/Streams.h"
#include "codec/CheckingStream.h"
#include "codec/Crc32.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

// The CRC-32 of `data` by the plain path, after checking that every other
// path this processor has gives the same.
uint32_t AgreedCrc(std::span<const uint8_t> data) {
    static const Crc32 crc;
    const uint32_t plain = crc.Update(0, data.data(), data.size(), Crc32Path::Bytewise);
    for (const Crc32Path path :
         {Crc32Path::SliceBy8, Crc32Path::CarrylessFold, Crc32Path::WideCarrylessFold})
        if (crc.Has(path) && crc.Update(0, data.data(), data.size(), path) != plain) std::abort();
    return plain;
}

void RoundTrip(std::span<const uint8_t> data, const EncodeOptions& options, uint32_t crc) {
    const std::vector<uint8_t> stream = EncodePayload(data, {}, options);
    TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
    TMemoryStream decoded;
    TCheckingStream checking(&decoded);
    DecodePayload(source, checking);
    if (source.Position() != source.Size()) std::abort();
    const std::vector<uint8_t>& out = decoded.Bytes();
    if (out.size() != data.size()) std::abort();
    if (!data.empty() && std::memcmp(out.data(), data.data(), data.size()) != 0) std::abort();
    if (!checking.Matches({static_cast<uint32_t>(data.size()), crc})) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    const uint32_t crc = AgreedCrc(input);
    RoundTrip(input, {1, 1u << 20}, crc);
    RoundTrip(input, {1, 333}, crc);
    return 0;
}
