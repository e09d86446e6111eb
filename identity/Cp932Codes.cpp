#include "identity/Cp932Codes.h"

#include "classlib/Mbcs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

struct Cp932Pair {
    char16_t Char;
    uint16_t Code;
};

#include "identity/Cp932Table.inc"

constexpr unsigned char FirstTrail = 0x40, LastTrail = 0xFC;
static_assert(Cp932TrailCount == LastTrail - FirstTrail + 1);

// Where being a character changes in the table: the first code that is one
// after codes that are none, and the first that is none after characters
// (before the first code, none is). Built from the table while compiling:
// the updater carries these 300 bytes, not the table.
constexpr bool InTable(size_t code) {
    return code < std::size(Cp932Decode) && Cp932Decode[code] != 0;
}
constexpr size_t ToggleCount = [] {
    size_t count = 0;
    for (size_t code = 0; code < std::size(Cp932Decode); ++code)
        count += InTable(code) != (code > 0 && InTable(code - 1));
    return count;
}();
constexpr std::array<uint16_t, ToggleCount> Toggles = [] {
    std::array<uint16_t, ToggleCount> toggles{};
    size_t count = 0;
    for (size_t code = 0; code < std::size(Cp932Decode); ++code)
        if (InTable(code) != (code > 0 && InTable(code - 1)))
            toggles[count++] = static_cast<uint16_t>(code);
    return toggles;
}();
static_assert(std::size(Cp932Decode) <= 0xFFFF);

bool IsCharacter(unsigned char lead, unsigned char trail) {
    if (trail < FirstTrail || trail > LastTrail) return false;
    const size_t row = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + (0x9Fu - 0x81u + 1);
    const size_t code = row * Cp932TrailCount + (trail - FirstTrail);
    size_t before = 0; // the changes at or before the code
    while (before < Toggles.size() && Toggles[before] <= code) ++before;
    return before % 2 == 1;
}

} // namespace

bool IsCp932(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF)) continue;
        if (!mbcs::IsLeadByte(byte) || at + 1 == bytes.size() ||
            !IsCharacter(byte, static_cast<unsigned char>(bytes[at + 1])))
            return false;
        ++at;
    }
    return true;
}
