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

} // namespace processor
