#include "codec/Crc32.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define CRC32_CARRYLESS 1
#include "codec/Processor.h"

#include <immintrin.h>
#endif

namespace {

constexpr uint32_t Polynomial = 0xEDB88320u; // 0x04C11DB7, bits reversed

// Four bytes as one little-endian number; compilers make this a single load
// on x86, whatever the alignment.
inline uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

#ifdef CRC32_CARRYLESS

[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Load128(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// `lane` moved forward over the distance whose constants `k` holds, added to
// the 128 bits found there.
[[gnu::target("sse2,pclmul"), gnu::always_inline]] inline __m128i Fold(__m128i lane, __m128i k,
                                                                       __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The register `reg` continued over `size` bytes, `size` a multiple of 16 and
// at least 64: four 128-bit lanes are folded forward 512 bits per step, then
// into one, which is folded over the rest and reduced to 32 bits (Barrett).
// The constants are powers of x modulo the polynomial for the distances the
// folds span (k1 and k2 for 512 bits, k3 and k4 for 128, k5 for the last 64),
// in the reflected bit order, then the polynomial and its Barrett quotient.
//
// 32-bit Windows keeps the stack 4-byte aligned; the spilled vectors need 16.
#ifdef __i386__
[[gnu::force_align_arg_pointer]]
#endif
[[gnu::target("sse2,pclmul")]] uint32_t
CarrylessFold(uint32_t reg, const uint8_t* p, size_t size) {
    __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x2 = Load128(p + 16);
    __m128i x3 = Load128(p + 32);
    __m128i x4 = Load128(p + 48);
    p += 64;
    size -= 64;

    const __m128i k1k2 = _mm_set_epi64x(0x01C6E41596, 0x0154442BD4);
    for (; size >= 64; p += 64, size -= 64) {
        x1 = Fold(x1, k1k2, Load128(p));
        x2 = Fold(x2, k1k2, Load128(p + 16));
        x3 = Fold(x3, k1k2, Load128(p + 32));
        x4 = Fold(x4, k1k2, Load128(p + 48));
    }

    const __m128i k3k4 = _mm_set_epi64x(0x00CCAA009E, 0x01751997D0);
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; size >= 16; p += 16, size -= 16)
        x1 = Fold(x1, k3k4, Load128(p));

    // 128 bits to 64, then to the 32 of the register.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    const __m128i k5 = _mm_set_epi64x(0, 0x0163CD6124);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00),
                       _mm_srli_si128(x1, 4));
    const __m128i polyMu = _mm_set_epi64x(0x01F7011641, 0x01DB710641);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), polyMu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), polyMu, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

#endif

} // namespace

Crc32::Crc32() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? Polynomial ^ (c >> 1) : c >> 1;
        Tables_[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k) {
            const uint32_t c = Tables_[k - 1][n];
            Tables_[k][n] = Tables_[0][c & 0xFF] ^ (c >> 8);
        }
#ifdef CRC32_CARRYLESS
    Carryless_ = processor::HasCarrylessMultiply();
#else
    Carryless_ = false;
#endif
}

bool Crc32::Has(Crc32Path path) const {
    return path != Crc32Path::CarrylessFold || Carryless_;
}

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t size) const {
    return Update(crc, data, size, Carryless_ ? Crc32Path::CarrylessFold : Crc32Path::SliceBy8);
}

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t size, Crc32Path path) const {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t reg = ~crc;
    switch (path) {
    case Crc32Path::Bytewise:
        reg = Bytewise(reg, p, size);
        break;
    case Crc32Path::CarrylessFold:
#ifdef CRC32_CARRYLESS
        if (size >= 64) {
            const size_t folded = size & ~size_t{15};
            reg = CarrylessFold(reg, p, folded);
            p += folded;
            size -= folded;
        }
#endif
        [[fallthrough]];
    case Crc32Path::SliceBy8:
        reg = SliceBy8(reg, p, size);
        break;
    }
    return ~reg;
}

uint32_t Crc32::Bytewise(uint32_t reg, const uint8_t* p, size_t size) const {
    for (size_t i = 0; i < size; ++i)
        reg = Tables_[0][(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}

uint32_t Crc32::SliceBy8(uint32_t reg, const uint8_t* p, size_t size) const {
    const auto& t = Tables_;
    // The register is folded into the first four bytes; each byte then
    // contributes through the table for the number of bytes that follow it.
    for (; size >= 8; p += 8, size -= 8) {
        const uint32_t low = Load32(p) ^ reg;
        const uint32_t high = Load32(p + 4);
        reg = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    return Bytewise(reg, p, size);
}
