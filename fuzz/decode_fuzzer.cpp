// Any bytes as a payload stream: the decoder must either decode them or raise
// one of the class library's exceptions, never touch memory outside its
// buffers (the sanitizers watch), and both of its paths must agree.
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "codec/DecodeInternal.h"
#include "codec/PayloadFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Outputs beyond this are skipped: large ones only repeat what small ones
// already reach, slowly.
constexpr int32_t MaxDecodedLength = 16 << 20;

struct Outcome {
    bool Failed = false;
    std::vector<uint8_t> Output;
};

Outcome Run(const uint8_t* data, size_t size, payload::DecodePath path) {
    TViewStream source(data, static_cast<int64_t>(size));
    TMemoryStream destination;
    Outcome outcome;
    try {
        DecodePayload(source, destination, path);
    } catch (const Exception&) {
        outcome.Failed = true;
    }
    outcome.Output = destination.Bytes();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= payload::HeaderSize) {
        uint8_t raw[payload::HeaderSize];
        for (int i = 0; i < payload::HeaderSize; ++i)
            raw[i] = data[i];
        if (payload::ParseHeader(raw).DecodedLength > MaxDecodedLength) return -1;
    }
    const Outcome checked = Run(data, size, payload::DecodePath::Checked);
    const Outcome fast = Run(data, size, payload::DecodePath::Fast);
    if (checked.Failed != fast.Failed || checked.Output != fast.Output) std::abort();
    return 0;
}
