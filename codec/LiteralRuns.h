// For each flag byte, the literals before each of its coded tokens and after
// the last, four bits each from the lowest, and the number of coded tokens in
// the top byte: a group's steps come from one lookup, not from a bit scan per
// step, which would lie on a decoder's critical path.
#pragma once

#include <array>
#include <cstdint>

namespace payload {

// Made by a static constructor, not stored: 2 KiB less in the stub, for a few
// dozen bytes of code. Complete before main, so nothing may decode from a
// static initializer of its own.
extern const std::array<uint64_t, 256> LiteralRuns;

} // namespace payload
