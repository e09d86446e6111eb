// What this processor offers beyond the P6 with CMOV that the programs are
// built for, read with CPUID. The CRC's fold and the decoder's wide copies
// take their paths by it, and keep plain ones for processors without.
#pragma once

namespace processor {

// SSE2 (16-byte moves in XMM registers). The SSE state is saved by every
// system this runs on, so the processor's word is enough.
bool HasSse2();
// SSE2 and PCLMULQDQ, for the CRC's carry-less fold.
bool HasCarrylessMultiply();
// AVX-512 (its foundation) and VPCLMULQDQ, for the CRC's fold over 512-bit
// registers, and a system that saves those registers and the mask registers
// on a task switch, as XGETBV reports: where it does not, the processor
// refuses the instructions, whatever CPUID says.
bool HasWideCarrylessMultiply();

} // namespace processor
