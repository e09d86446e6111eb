#include "codec/LiteralRuns.h"

namespace payload {

namespace {

// Not constexpr: a constant initializer would put the table back into the
// image's read-only data. The runs fit the low 32 bits (at most eight runs
// precede the last coded token, and after eight coded tokens none is left),
// which keeps 64-bit shifts out of the stub's code.
std::array<uint64_t, 256> MakeLiteralRuns() {
    std::array<uint64_t, 256> table;
    for (uint32_t flags = 0; flags < 256; ++flags) {
        uint32_t runs = 0;
        uint32_t coded = 0;
        uint32_t literals = 0;
        for (int bit = 7; bit >= 0; --bit) {
            if ((flags >> bit) & 1) {
                runs |= literals << (4 * coded++);
                literals = 0;
            } else {
                ++literals;
            }
        }
        if (coded < 8) runs |= literals << (4 * coded);
        table[flags] = uint64_t{coded} << 56 | runs;
    }
    return table;
}

} // namespace

const std::array<uint64_t, 256> LiteralRuns = MakeLiteralRuns();

} // namespace payload
