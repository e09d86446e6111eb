#include "codec/Processor.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

namespace processor {

namespace {

// CPUID leaf 1's ECX and EDX, or zeros where there is no such instruction.
struct Leaf1 {
    unsigned Ecx = 0;
    unsigned Edx = 0;
};

Leaf1 ReadLeaf1() {
    Leaf1 leaf;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    unsigned eax = 0, ebx = 0;
    if (__get_cpuid(1, &eax, &ebx, &leaf.Ecx, &leaf.Edx) == 0) return {};
#endif
    return leaf;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The state components the system saves and restores (XCR0); only to be read
// where CPUID says the system has enabled XGETBV (OSXSAVE).
unsigned long long SavedState() {
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return static_cast<unsigned long long>(high) << 32 | low;
}
#endif

} // namespace

bool HasSse2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return (ReadLeaf1().Edx & bit_SSE2) != 0;
#else
    return false;
#endif
}

bool HasCarrylessMultiply() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    const Leaf1 leaf = ReadLeaf1();
    return (leaf.Ecx & bit_PCLMUL) != 0 && (leaf.Edx & bit_SSE2) != 0;
#else
    return false;
#endif
}

bool HasWideCarrylessMultiply() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if ((ReadLeaf1().Ecx & bit_OSXSAVE) == 0) return false;
    // SSE, the upper halves of the YMM registers, the mask registers, the
    // upper halves of ZMM0-15 and ZMM16-31.
    constexpr unsigned long long ZmmState = 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7;
    if ((SavedState() & ZmmState) != ZmmState) return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return (ebx & bit_AVX512F) != 0 && (ecx & bit_VPCLMULQDQ) != 0 && HasCarrylessMultiply();
#else
    return false;
#endif
}

} // namespace processor
