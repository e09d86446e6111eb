#include "codec/Crc32.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define CRC32_CARRYLESS 1
#include "codec/Processor.h"

#include <immintrin.h>
#endif
// The fold over 512-bit registers is for the x86-64 tools only: in the
// updater's 32-bit image, which must not grow, it would take a kilobyte.
#if defined(__GNUC__) && defined(__x86_64__)
#define CRC32_WIDE 1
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

// What moves a 128-bit lane forward over a distance of D bits: the powers
// x^(D+32) and x^(D-32) modulo the polynomial, in the reflected bit order and
// shifted left by one, the first for the lane's low 64 bits, the second for
// its high 64.
struct FoldConstants {
    long long Low, High;
};
constexpr FoldConstants Over128Bits{0x01751997D0, 0x00CCAA009E};
constexpr FoldConstants Over512Bits{0x0154442BD4, 0x01C6E41596};
constexpr FoldConstants Over2048Bits{0x011542778A, 0x01322D1430};

[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Constants(FoldConstants k) {
    return _mm_set_epi64x(k.High, k.Low);
}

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

// The folded state `x1` of the bytes before `p`, continued over the `size`
// bytes there (a multiple of 16) and reduced to the 32-bit register: the
// 128 bits to 64, then to 32 (Barrett, by the polynomial and its quotient).
[[gnu::target("sse2,pclmul"), gnu::always_inline]] inline uint32_t
FinishFold(__m128i x1, const uint8_t* p, size_t size) {
    const __m128i k128 = Constants(Over128Bits);
    for (; size >= 16; p += 16, size -= 16)
        x1 = Fold(x1, k128, Load128(p));

    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k128, 0x10));
    const __m128i k5 = _mm_set_epi64x(0, 0x0163CD6124);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00),
                       _mm_srli_si128(x1, 4));
    const __m128i polyMu = _mm_set_epi64x(0x01F7011641, 0x01DB710641);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), polyMu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), polyMu, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

// The register `reg` continued over `size` bytes, `size` a multiple of 16 and
// at least 64: four 128-bit lanes are folded forward 512 bits per step, then
// into one, which FinishFold takes over the rest.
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

    const __m128i k512 = Constants(Over512Bits);
    for (; size >= 64; p += 64, size -= 64) {
        x1 = Fold(x1, k512, Load128(p));
        x2 = Fold(x2, k512, Load128(p + 16));
        x3 = Fold(x3, k512, Load128(p + 32));
        x4 = Fold(x4, k512, Load128(p + 48));
    }

    const __m128i k128 = Constants(Over128Bits);
    x1 = Fold(x1, k128, x2);
    x1 = Fold(x1, k128, x3);
    x1 = Fold(x1, k128, x4);
    return FinishFold(x1, p, size);
}

#endif

#ifdef CRC32_WIDE

#define CRC32_WIDE_TARGET gnu::target("sse2,pclmul,avx512f,vpclmulqdq")

// Fold over four 128-bit lanes at once, the three-way sum in one instruction.
[[CRC32_WIDE_TARGET, gnu::always_inline]] inline __m512i Fold512(__m512i lanes, __m512i k,
                                                                 __m512i next) {
    const __m512i low = _mm512_clmulepi64_epi128(lanes, k, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(lanes, k, 0x11);
    return _mm512_ternarylogic_epi64(low, high, next, 0x96); // low ^ high ^ next
}

// The constants for every lane. (Neither this nor the lane extraction below
// uses the intrinsics that leave other elements undefined: GCC 12's headers
// make those read an uninitialised variable, which -Werror refuses.)
[[CRC32_WIDE_TARGET, gnu::always_inline]] inline __m512i Constants512(FoldConstants k) {
    return _mm512_set_epi64(k.High, k.Low, k.High, k.Low, k.High, k.Low, k.High, k.Low);
}

// Lane `n` (0 to 3) of four.
template <int n> [[CRC32_WIDE_TARGET, gnu::always_inline]] inline __m128i Lane(__m512i lanes) {
    return _mm512_maskz_extracti32x4_epi32(0xF, lanes, n);
}

[[CRC32_WIDE_TARGET, gnu::always_inline]] inline __m512i Load512(const uint8_t* at) {
    return _mm512_loadu_si512(at);
}

// As CarrylessFold, `size` at least 256: four 512-bit registers, sixteen
// lanes, are folded forward 2048 bits per step, so that several multiplies
// are in flight at once; then into one register, folded 512 bits per step
// over what is left of whole 64-byte blocks, and its four lanes into one.
[[CRC32_WIDE_TARGET]] uint32_t WideCarrylessFold(uint32_t reg, const uint8_t* p, size_t size) {
    __m512i x1 = _mm512_xor_si512(Load512(p),
                                  _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i x2 = Load512(p + 64);
    __m512i x3 = Load512(p + 128);
    __m512i x4 = Load512(p + 192);
    p += 256;
    size -= 256;

    const __m512i k2048 = Constants512(Over2048Bits);
    for (; size >= 256; p += 256, size -= 256) {
        x1 = Fold512(x1, k2048, Load512(p));
        x2 = Fold512(x2, k2048, Load512(p + 64));
        x3 = Fold512(x3, k2048, Load512(p + 128));
        x4 = Fold512(x4, k2048, Load512(p + 192));
    }

    const __m512i k512 = Constants512(Over512Bits);
    x1 = Fold512(x1, k512, x2);
    x1 = Fold512(x1, k512, x3);
    x1 = Fold512(x1, k512, x4);
    for (; size >= 64; p += 64, size -= 64)
        x1 = Fold512(x1, k512, Load512(p));

    const __m128i k128 = Constants(Over128Bits);
    __m128i lane = Lane<0>(x1);
    lane = Fold(lane, k128, Lane<1>(x1));
    lane = Fold(lane, k128, Lane<2>(x1));
    lane = Fold(lane, k128, Lane<3>(x1));
    return FinishFold(lane, p, size);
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
    Fastest_ = Crc32Path::SliceBy8;
#ifdef CRC32_CARRYLESS
    if (processor::HasCarrylessMultiply()) Fastest_ = Crc32Path::CarrylessFold;
#endif
#ifdef CRC32_WIDE
    if (processor::HasWideCarrylessMultiply()) Fastest_ = Crc32Path::WideCarrylessFold;
#endif
}

bool Crc32::Has(Crc32Path path) const {
    return path <= Fastest_;
}

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t size) const {
    return ~SliceOrFold(~crc, static_cast<const uint8_t*>(data), size, Fastest_);
}

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t size, Crc32Path path) const {
    const auto* p = static_cast<const uint8_t*>(data);
    return ~(path == Crc32Path::Bytewise ? Bytewise(~crc, p, size)
                                         : SliceOrFold(~crc, p, size, path));
}

uint32_t Crc32::SliceOrFold(uint32_t reg, const uint8_t* p, size_t size, Crc32Path path) const {
    // Each fold takes the whole 16-byte blocks when there are enough for it,
    // and leaves the rest to the path before it.
#ifdef CRC32_WIDE
    if (path == Crc32Path::WideCarrylessFold && size >= 256) {
        const size_t folded = size & ~size_t{15};
        reg = WideCarrylessFold(reg, p, folded);
        p += folded;
        size -= folded;
    }
#endif
#ifdef CRC32_CARRYLESS
    if (path >= Crc32Path::CarrylessFold && size >= 64) {
        const size_t folded = size & ~size_t{15};
        reg = CarrylessFold(reg, p, folded);
        p += folded;
        size -= folded;
    }
#endif
    return SliceBy8(reg, p, size);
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
