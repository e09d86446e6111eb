#include "tools/pe/PeImage.h"

namespace pe {

// The image checksum: the file as little-endian 16-bit words (an odd last
// byte padded with zero) added with end-around carry, then the file's size.
uint32_t Checksum(const std::vector<uint8_t>& file, size_t fieldOffset) {
    const size_t size = file.size();
    auto byteAt = [&](size_t i) -> uint32_t {
        if (i >= size || (i >= fieldOffset && i - fieldOffset < 4)) return 0;
        return file[i];
    };
    uint64_t sum = 0;
    size_t i = 0;
    // The field's own words are taken byte by byte; the rest a word at a time.
    for (; i + 1 < size; i += 2) {
        if (i + 1 >= fieldOffset && i < fieldOffset + 4)
            sum += byteAt(i) | (byteAt(i + 1) << 8);
        else
            sum += file[i] | (uint32_t(file[i + 1]) << 8);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    if (i < size) sum += byteAt(i);
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + size);
}

} // namespace pe
