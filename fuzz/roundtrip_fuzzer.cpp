// Pack, then unpack with the real decoder: the bytes must come back exactly,
// in one block and cut into small ones.
#include "classlib/Streams.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

void RoundTrip(std::span<const uint8_t> data, const EncodeOptions& options) {
    const std::vector<uint8_t> stream = EncodePayload(data, {}, options);
    TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
    TMemoryStream decoded;
    DecodePayload(source, decoded);
    if (source.Position() != source.Size()) std::abort();
    const std::vector<uint8_t>& out = decoded.Bytes();
    if (out.size() != data.size()) std::abort();
    if (!data.empty() && std::memcmp(out.data(), data.data(), data.size()) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    RoundTrip(input, {1, 1u << 20});
    RoundTrip(input, {1, 333});
    return 0;
}
