#include "codec/PayloadEncoder.h"

#include "codec/BlockScheduler.h"
#include "codec/PayloadError.h"
#include "codec/PayloadFormat.h"
#include "codec/TokenWriter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

using namespace payload;

namespace {

constexpr uint64_t MaxCodedLength = 0x7FFFFFFF;

PayloadHeader MakeHeader(uint64_t coded, uint64_t decoded) {
    PayloadHeader h{};
    std::memcpy(h.Signature, PackerSignature, sizeof h.Signature);
    h.CodedLength = static_cast<int32_t>(coded);
    h.DecodedLength = static_cast<int32_t>(decoded);
    h.Reserved = 0;
    return h;
}

unsigned ThreadsFor(const EncodeOptions& options, uint64_t blocks) {
    unsigned threads = options.Threads;
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return static_cast<unsigned>(std::min<uint64_t>(threads, blocks));
}

// Parses the whole input and hands the coded data to `sink`; returns its size.
uint64_t EncodeInto(std::span<const uint8_t> data, const TokenWriter::Sink& sink,
                    const EncodeProgress& progress, const EncodeOptions& options) {
    CheckEncodable(data.size());
    const uint32_t blockSize = std::max(options.BlockSize, 1u);
    const BlockPlan plan{data.size(), blockSize,
                         ThreadsFor(options, (data.size() + blockSize - 1) / blockSize),
                         options.MaxWalk};
    TokenWriter writer(sink);
    ParseBlocks(data, plan, [&](uint64_t at, const std::vector<Token>& tokens) {
        for (const Token& t : tokens) {
            writer.Put(t, data.data() + at);
            at += t.Length;
        }
        if (writer.CodedSize() > MaxCodedLength)
            throw EPayloadError("coded data would exceed the 2147483647 bytes a payload holds");
        if (progress) progress(at, data.size());
    });
    writer.Finish();
    return writer.CodedSize();
}

} // namespace

void CheckEncodable(uint64_t size) {
    if (size > MaxEncodeInput)
        throw EPayloadError("input of " + std::to_string(size) +
                            " bytes is too large: a payload holds at most 2147483647 bytes");
}

std::vector<uint8_t> EncodePayload(std::span<const uint8_t> data, const EncodeProgress& progress,
                                   const EncodeOptions& options) {
    std::vector<uint8_t> out(HeaderSize);
    const uint64_t coded = EncodeInto(
        data, [&](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }, progress,
        options);
    uint8_t raw[HeaderSize];
    SerializeHeader(MakeHeader(coded, data.size()), raw);
    std::memcpy(out.data(), raw, HeaderSize);
    return out;
}

int64_t EncodePayload(std::span<const uint8_t> data, TStream& destination,
                      const EncodeProgress& progress, const EncodeOptions& options) {
    CheckEncodable(data.size());
    const int64_t start = destination.Position();
    uint8_t raw[HeaderSize];
    SerializeHeader(MakeHeader(0, data.size()), raw);
    destination.WriteBuffer(raw, HeaderSize);
    const uint64_t coded = EncodeInto(
        data,
        [&](const uint8_t* p, size_t n) { destination.WriteBuffer(p, static_cast<int32_t>(n)); },
        progress, options);
    SerializeHeader(MakeHeader(coded, data.size()), raw);
    destination.SetPosition(start);
    destination.WriteBuffer(raw, HeaderSize);
    destination.SetPosition(start + HeaderSize + static_cast<int64_t>(coded));
    return HeaderSize + static_cast<int64_t>(coded);
}
