#include "bench/TokenWalk.h"

#include "classlib/Exceptions.h"
#include "codec/LiteralRuns.h"
#include "codec/PayloadFormat.h"

#include <algorithm>

using namespace payload;

namespace {

// Reading stops this far before the end of the copy; a group of coded tokens
// reads at most 3 bytes past its last header and a literal run is skipped,
// not read.
constexpr size_t Margin = 64;

// Picks the value for B0's kind of match: short below 0x80, near below 0xC0,
// far above. The next token's B0 lies one, two or three bytes on; picking it
// with conditional moves keeps the walk's chain from one token to the next
// down to a load and two moves, where arithmetic on B0 or a branch on its kind
// would lengthen it. The compiler turns plain selects into branches here,
// hence the assembly.
inline uint32_t PickByKind(uint32_t b0, uint32_t afterShort, uint32_t afterNear,
                           uint32_t afterFar) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm("cmpl $0x7F, %[b0]\n\tcmova %[n], %[r]\n\tcmpl $0xBF, %[b0]\n\tcmova %[f], %[r]"
        : [r] "+&r"(afterShort)
        : [b0] "r"(b0), [n] "r"(afterNear), [f] "r"(afterFar)
        : "cc");
    return afterShort;
#else
    const uint32_t match = 0u - (b0 >> 7);
    const uint32_t far = 0u - ((b0 + 0x40) >> 8);
    return afterShort ^ ((afterShort ^ afterNear) & match) ^ ((afterNear ^ afterFar) & far);
#endif
}

} // namespace

TokenWalk::TokenWalk(std::span<const uint8_t> payload) {
    if (payload.size() < static_cast<size_t>(HeaderSize))
        throw Exception("token walk: short header");
    uint8_t raw[HeaderSize];
    std::copy_n(payload.begin(), HeaderSize, raw);
    const PayloadHeader header = ParseHeader(raw);
    if (header.CodedLength < 0 ||
        static_cast<size_t>(header.CodedLength) != payload.size() - HeaderSize)
        throw Exception("token walk: coded length does not match the payload");
    Coded_.assign(payload.begin() + HeaderSize, payload.end());
    Coded_.resize(Coded_.size() + InputSlack + Margin, 0);
    Decoded_ = header.DecodedLength;
}

int64_t TokenWalk::Walk() const {
    const uint8_t* ip = Coded_.data();
    const uint8_t* const end = Coded_.data() + Coded_.size() - Margin;
    int64_t produced = 0;
    while (produced < Decoded_ && ip < end) {
        const uint64_t runs = LiteralRuns[*ip++];
        uint32_t coded = static_cast<uint32_t>(runs >> 56);
        uint64_t rest = runs >> 4;
        ip += runs & 15;
        produced += static_cast<int64_t>(runs & 15);
        if (coded == 0) continue;
        uint32_t b0 = *ip;
        for (;;) {
            const auto literals = static_cast<size_t>(rest & 15);
            rest >>= 4;
            if (__builtin_expect((b0 & 0x83) == 0x03, 0)) {
                const uint32_t length = (b0 >> 2) + RunMinLength;
                ip += 1 + length + literals;
                produced += static_cast<int64_t>(length + literals);
                if (--coded == 0 || ip >= end) break;
                b0 = *ip;
                continue;
            }
            const uint32_t b1 = ip[1];
            const uint32_t b2 = ip[2];
            uint32_t length = PickByKind(b0, (b0 & 3) + ShortMinLength, (b1 & 0x0F) + NearMinLength,
                                         b2 + FarMinLength);
            // Only a far match's special B2 comes to 256 or more.
            if (__builtin_expect(length >= 256, 0))
                length = static_cast<uint32_t>(FarMatchLength(b2));
            const uint32_t next =
                PickByKind(b0, ip[literals + 1], ip[literals + 2], ip[literals + 3]);
            ip += 1 + (b0 >> 7) + ((b0 + 0x40) >> 8) + literals;
            produced += static_cast<int64_t>(length + literals);
            if (--coded == 0 || ip >= end) break;
            b0 = next;
        }
    }
    return produced;
}
