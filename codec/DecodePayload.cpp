#include "DecodePayload.h"

#include "Exceptions.h"
#include "PayloadFormat.h"
#include "Texts.h"

#include <cstring>
#include <memory>
#include <new>

using namespace payload;

namespace {

std::unique_ptr<uint8_t[]> Allocate(int64_t size) {
    auto* p = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (p == nullptr) throw EOutOfMemory();
    return std::unique_ptr<uint8_t[]>(p);
}

[[noreturn]] void Damaged() { throw EPayloadError(Texts::PayloadDamaged); }

} // namespace

void DecodePayload(TStream& source, TStream& destination) {
    uint8_t raw[HeaderSize];
    source.ReadBuffer(raw, HeaderSize);
    const PayloadHeader header = ParseHeader(raw);
    const int32_t coded = header.CodedLength;
    const int32_t decoded = header.DecodedLength;
    if (coded < 0) Damaged();
    // Refuse before allocating: the read would fail anyway.
    if (coded > source.Size() - source.Position()) throw EReadError();

    const int64_t inputSize = int64_t{coded} + InputSlack;
    auto input = Allocate(inputSize);
    std::memset(input.get() + coded, 0, InputSlack);
    auto window = Allocate(WindowSize);
    source.ReadBuffer(input.get(), coded);

    const uint8_t* in = input.get();
    uint8_t* out = window.get();
    int64_t pos = 1;
    uint32_t flags = in[0];
    int bits = 0;
    int32_t fill = 0;
    int64_t produced = 0;

    auto need = [&](int64_t n) {
        if (pos + n > inputSize) Damaged();
    };

    while (produced < decoded) {
        if ((flags & 0x80) == 0) {
            need(1);
            out[fill++] = in[pos++];
            ++produced;
        } else {
            need(1);
            const uint32_t b0 = in[pos++];
            int32_t distance = 0;
            int32_t length = 0;
            if (b0 & 0x80) {
                need(1);
                const uint32_t b1 = in[pos++];
                if (b0 & 0x40) {
                    distance = static_cast<int32_t>(((b0 << 8) + b1) & 0x3FFF) + 1;
                    need(1);
                    const uint32_t b2 = in[pos++];
                    length = b2 == FarLength4096   ? 4096
                             : b2 == FarLength1024 ? 1024
                             : b2 == FarLength256  ? 256
                                                   : static_cast<int32_t>(b2) + 3;
                } else {
                    distance = static_cast<int32_t>(((b0 & 0x3F) << 4) + (b1 >> 4)) + 1;
                    length = static_cast<int32_t>(b1 & 0x0F) + 3;
                }
            } else if ((b0 & 3) == 3) {
                length = static_cast<int32_t>(b0 >> 2) + RunMinLength;
                need(length);
                std::memcpy(out + fill, in + pos, static_cast<size_t>(length));
                pos += length;
            } else {
                distance = static_cast<int32_t>(b0 >> 2) + 1;
                length = static_cast<int32_t>(b0 & 3) + 2;
            }
            if (distance != 0) {
                if (distance > produced) Damaged();
                const uint8_t* from = out + fill - distance;
                for (int32_t i = 0; i < length; ++i) out[fill + i] = from[i];
            }
            fill += length;
            produced += length;
        }
        flags = (flags << 1) & 0xFF;
        if (++bits == 8) {
            // Taken even after the last token; a well-formed stream has it in
            // the slack at worst. Past the slack it matters only if a token
            // still follows.
            bits = 0;
            if (pos < inputSize) flags = in[pos++];
            else if (produced < decoded) Damaged();
        }
        if (fill >= FlushThreshold) {
            destination.WriteBuffer(out, FlushPiece);
            std::memmove(out, out + FlushPiece, static_cast<size_t>(fill - FlushPiece));
            fill -= FlushPiece;
        }
    }
    destination.WriteBuffer(out, fill);
}
