// The decoder's two paths, for tests and benchmarks that hold them to the same
// output. DecodePayload and DecodePayloadInPlace run DecodePath::Fast.
#pragma once

#include "classlib/Streams.h"
#include "codec/DecodePayload.h"

namespace payload {

enum class DecodePath {
    // Every token through the plain path, each read and copy checked.
    Checked,
    // Whole groups through the fast path wherever the input, the window and
    // the decoded length leave room for eight tokens of the largest kind; the
    // plain path near the ends of each. Output and errors equal Checked.
    Fast,
};

} // namespace payload

void DecodePayload(TStream& source, TStream& destination, payload::DecodePath path);
void DecodePayloadInPlace(std::span<const uint8_t> stream, TStream& destination,
                          payload::DecodePath path, payload::FlushObserver* observer = nullptr);
