// The decoder's two paths, for tests and benchmarks that hold them to the same
// output. DecodePayload(source, destination) runs DecodePath::Fast.
#pragma once

#include "classlib/Streams.h"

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
