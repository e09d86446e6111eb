// The decoder's two paths, for tests and benchmarks that hold them to the same
// output. DecodePayload and DecodePayloadInPlace run the widest fast path the
// processor has (HasPath).
#pragma once

#include "classlib/Streams.h"
#include "codec/CheckingStream.h"
#include "codec/DecodePayload.h"

namespace payload {

enum class DecodePath {
    // Every token through the plain path, each read and copy checked.
    Checked,
    // Whole groups through the fast path wherever the input, the window and
    // the decoded length leave room for eight tokens of the largest kind; the
    // plain path near the ends of each. Output and errors equal Checked.
    Fast,
    // Fast, compiled for SSE2's 16-byte moves on 32-bit x86, where the build
    // targets processors without them; the same code as Fast elsewhere. Only
    // where HasPath says so.
    FastWide,
};

// Whether this processor can take `path`. The entries without a path take
// FastWide where it can, Fast otherwise.
bool HasPath(DecodePath path);

} // namespace payload

// `digest`, when given, is `destination` itself: the checking stream whose CRC
// the decoder takes as it makes the bytes (the public overloads that take a
// TCheckingStream); without it the stream takes the CRC of each piece written.
void DecodePayload(TStream& source, TStream& destination, payload::DecodePath path,
                   TCheckingStream* digest = nullptr);
void DecodePayloadInPlace(std::span<const uint8_t> stream, TStream& destination,
                          payload::DecodePath path, payload::FlushObserver* observer = nullptr,
                          TCheckingStream* digest = nullptr);
void DecodePayloadAsRead(TStream& source, TStream& destination, payload::DecodePath path,
                         TCheckingStream* digest = nullptr);
