// For each flag byte, the literals before each of its coded tokens and after
// the last, four bits each from the lowest, and the number of coded tokens in
// the top byte: a group's steps come from one lookup, not from a bit scan per
// step, which would lie on a decoder's critical path.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace payload {

constexpr std::array<uint64_t, 256> MakeLiteralRuns() {
    std::array<uint64_t, 256> table{};
    for (uint32_t flags = 0; flags < 256; ++flags) {
        uint64_t entry = 0;
        int nibble = 0;
        uint64_t literals = 0;
        for (int bit = 7; bit >= 0; --bit) {
            if ((flags >> bit) & 1) {
                entry |= literals << (4 * nibble++);
                literals = 0;
            } else {
                ++literals;
            }
        }
        entry |= literals << (4 * nibble);
        table[flags] = entry | uint64_t{static_cast<uint32_t>(std::popcount(flags))} << 56;
    }
    return table;
}

inline constexpr std::array<uint64_t, 256> LiteralRuns = MakeLiteralRuns();

} // namespace payload
