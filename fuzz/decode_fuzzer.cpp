// Any bytes as a payload stream: the decoder must either decode them or raise
// one of the class library's exceptions, never touch memory outside its
// buffers (the sanitizers watch), and all of its paths must agree, from a
// source stream and in place (over the fuzzer's input, exactly its size), and
// into a checking stream whose CRC the decoder takes as it goes, which must
// come to the CRC of what was written.
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "codec/CheckingStream.h"
#include "codec/Crc32.h"
#include "codec/DecodeInternal.h"
#include "codec/PayloadFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Outputs beyond this are skipped: large ones only repeat what small ones
// already reach, slowly.
constexpr int32_t MaxDecodedLength = 16 << 20;

struct Outcome {
    bool Failed = false;
    std::vector<uint8_t> Output;
};

enum class Entry { Stream, InPlace, Checking };

Outcome Run(const uint8_t* data, size_t size, payload::DecodePath path, Entry entry) {
    TViewStream source(data, static_cast<int64_t>(size));
    TMemoryStream destination;
    Outcome outcome;
    TCheckingStream checking(&destination);
    try {
        if (entry == Entry::InPlace)
            DecodePayloadInPlace(source.Remaining(), destination, path);
        else if (entry == Entry::Checking)
            DecodePayloadInPlace(source.Remaining(), checking, path, nullptr, &checking);
        else
            DecodePayload(source, destination, path);
    } catch (const Exception&) {
        outcome.Failed = true;
    }
    outcome.Output = destination.Bytes();
    if (entry == Entry::Checking && !outcome.Failed &&
        (checking.Count() != outcome.Output.size() ||
         checking.Crc() != Crc32().Update(0, outcome.Output.data(), outcome.Output.size())))
        std::abort();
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
    const Outcome checked = Run(data, size, payload::DecodePath::Checked, Entry::Stream);
    for (const auto& [path, entry] : {std::pair{payload::DecodePath::Fast, Entry::Stream},
                                      std::pair{payload::DecodePath::Checked, Entry::InPlace},
                                      std::pair{payload::DecodePath::Fast, Entry::InPlace},
                                      std::pair{payload::DecodePath::FastWide, Entry::InPlace},
                                      std::pair{payload::DecodePath::FastWide, Entry::Checking}}) {
        const Outcome other = Run(data, size, path, entry);
        if (checked.Failed != other.Failed || checked.Output != other.Output) std::abort();
    }
    return 0;
}
