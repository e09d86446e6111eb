#include "tools/pe/PeImage.h"

#include <algorithm>

namespace pe {

// The image checksum: the file as little-endian 16-bit words (an odd last
// byte padded with zero) added with end-around carry, then the file's size.
// The carries are folded once at the end: a 64-bit sum of 16-bit words
// cannot overflow for any file, and folding late gives the same sum.
uint32_t Checksum(const std::vector<uint8_t>& file, size_t fieldOffset) {
    const size_t size = file.size();
    const uint8_t* data = file.data();
    // The field's bytes count as zero.
    auto byteAt = [&](size_t i) -> uint64_t {
        if (i >= size || (i >= fieldOffset && i - fieldOffset < 4)) return 0;
        return data[i];
    };
    auto words = [&](size_t from, size_t to) {
        uint64_t sum = 0;
        for (size_t i = from; i + 1 < to; i += 2)
            sum += data[i] | (uint64_t(data[i + 1]) << 8);
        return sum;
    };
    // The words that hold any byte of the field, taken byte by byte.
    const size_t fieldFirst = std::min(fieldOffset & ~size_t{1}, size & ~size_t{1});
    const size_t fieldLast = std::min((fieldOffset + 5) & ~size_t{1}, size & ~size_t{1});
    uint64_t sum = words(0, fieldFirst) + words(fieldLast, size & ~size_t{1});
    for (size_t i = fieldFirst; i < fieldLast; i += 2)
        sum += byteAt(i) | (byteAt(i + 1) << 8);
    if (size % 2) sum += byteAt(size - 1);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + size);
}

} // namespace pe
