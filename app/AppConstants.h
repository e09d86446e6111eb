// The program's own constants: what does not change from one product to the
// next (the product's names and texts are its identity,
// identity/ProgramIdentity.h).
#pragma once

// The RCDATA resource holding the payload, written into the stub by the
// maker's tool.
inline constexpr char PayloadResourceName[] = "SCR2";
