// Content for the tests and the benchmark, made from a size and a seed alone:
// the same arguments give the same bytes on every platform and library (the
// std::mt19937 sequence is fixed by the standard, and no distribution, whose
// output the library chooses, is used).
//
//   Random    uniform bytes: nothing to match;
//   Letters   the first few letters: matches everywhere, all of them short;
//   Text      words from a small vocabulary: matches of every length class;
//   Mixed     literals and copies of earlier bytes, the share of copies set
//             by the caller, as lz4's datagen mixes them: from incompressible
//             to highly compressible with one knob.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace datagen {

using Bytes = std::vector<uint8_t>;

// The engine's draws below a bound, in 32 bits (result_type is wider).
class Draws {
public:
    explicit Draws(uint32_t seed) : Engine(seed) {}
    uint32_t Next() { return static_cast<uint32_t>(Engine()); }
    uint32_t Below(uint32_t bound) { return Next() % bound; }

private:
    std::mt19937 Engine;
};

inline Bytes Random(size_t size, uint32_t seed) {
    Draws rng(seed);
    Bytes b(size);
    for (auto& c : b)
        c = static_cast<uint8_t>(rng.Next());
    return b;
}

// alphabet letters from 'a' on (1 to 26).
inline Bytes Letters(size_t size, uint32_t seed, uint32_t alphabet) {
    Draws rng(seed);
    Bytes b(size);
    for (auto& c : b)
        c = static_cast<uint8_t>('a' + rng.Below(alphabet));
    return b;
}

inline Bytes Text(size_t size, uint32_t seed) {
    static const char* const Words[] = {"the ",  "update ", "data ",   "file ",    "is ",
                                        "game ", "\n",      "repair ", "install ", "of "};
    Draws rng(seed);
    Bytes b;
    b.reserve(size + 16);
    while (b.size() < size) {
        const char* w = Words[rng.Below(static_cast<uint32_t>(std::size(Words)))];
        b.insert(b.end(), w, w + std::strlen(w));
        if (rng.Below(7) == 0) b.push_back(static_cast<uint8_t>('A' + rng.Below(26)));
    }
    b.resize(size);
    return b;
}

// matchPercent of the pieces (0 to 100) copy earlier bytes, the rest are
// literals. Literals lean towards a few values, as bytes of real files do;
// copies are mostly short and near, some long or up to 64 KiB back.
inline Bytes Mixed(size_t size, uint32_t seed, uint32_t matchPercent = 50) {
    Draws rng(seed);
    Bytes b;
    b.reserve(size + 300);
    while (b.size() < size) {
        if (b.size() >= 4 && rng.Below(100) < matchPercent) {
            const uint32_t reach = rng.Below(4) == 0 ? 65536 : 1024;
            const size_t distance =
                1 + rng.Below(static_cast<uint32_t>(std::min<size_t>(b.size(), reach)));
            const size_t length = 4 + rng.Below(rng.Below(8) == 0 ? 256 : 16);
            for (size_t i = 0; i < length; ++i) {
                const uint8_t c = b[b.size() - distance];
                b.push_back(c);
            }
        } else {
            for (uint32_t i = 1 + rng.Below(16); i > 0; --i) {
                const uint32_t x = rng.Below(96), y = rng.Below(96);
                b.push_back(static_cast<uint8_t>(' ' + x * y / 96));
            }
        }
    }
    b.resize(size);
    return b;
}

} // namespace datagen
