#include "tools/mkupdater/IconCheck.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
}

} // namespace

std::optional<std::string> IcoProblem(const std::vector<uint8_t>& b) {
    const size_t size = b.size();
    if (size < 22) return "is not an ICO file (" + std::to_string(size) + " bytes)";
    if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0)
        return std::string("is not an ICO file (no icon header)");
    const size_t count = size_t{b[4]} | size_t{b[5]} << 8;
    const size_t directoryEnd = 6 + 16 * count;
    if (count == 0 || directoryEnd > size)
        return "is not an ICO file (" + std::to_string(count) + " images in " +
               std::to_string(size) + " bytes)";
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        const uint64_t length = Le32(b, entry + 8), offset = Le32(b, entry + 12);
        if (length < 4 || offset < directoryEnd || offset + length > size)
            return "is not an ICO file (image " + std::to_string(i) + " lies outside the file)";
        const uint8_t* image = b.data() + offset;
        const bool bitmap = image[0] == 0x28 && image[1] == 0 && image[2] == 0 && image[3] == 0;
        const bool png = image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G';
        if (!bitmap && !png)
            return "is not an ICO file (image " + std::to_string(i) +
                   " is neither a bitmap nor PNG)";
    }
    return std::nullopt;
}
