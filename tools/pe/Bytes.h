// Little-endian fields of a file that is not trusted: every read names what it
// reads, and one that would go past the end raises EPeError saying so.
#pragma once

#include "tools/pe/PeImage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

[[noreturn]] inline void Refuse(const std::string& why) {
    throw EPeError(why);
}

// True when [offset, offset + length) lies inside `size` bytes; no overflow.
inline bool Fits(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

class ByteReader {
public:
    explicit ByteReader(const std::vector<uint8_t>& file)
        : Data_(file.data()), Size_(file.size()) {}
    ByteReader(const uint8_t* file, size_t size) : Data_(file), Size_(size) {}

    size_t Size() const { return Size_; }
    const uint8_t* At(size_t offset) const { return Data_ + offset; }

    // `what` names the field in the message: "<what> past the end of the file".
    void Need(uint64_t offset, uint64_t length, const char* what) const {
        if (!Fits(offset, length, Size_)) Refuse(std::string(what) + " past the end of the file");
    }
    uint8_t U8(uint64_t offset, const char* what) const {
        Need(offset, 1, what);
        return Data_[offset];
    }
    uint16_t U16(uint64_t offset, const char* what) const {
        Need(offset, 2, what);
        return Le16(Data_ + offset);
    }
    uint32_t U32(uint64_t offset, const char* what) const {
        Need(offset, 4, what);
        return Le32(Data_ + offset);
    }

    static uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
    static uint32_t Le32(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }

private:
    const uint8_t* Data_;
    size_t Size_;
};

inline void PutLe16(std::vector<uint8_t>& out, size_t offset, uint16_t value) {
    out[offset] = static_cast<uint8_t>(value);
    out[offset + 1] = static_cast<uint8_t>(value >> 8);
}
inline void PutLe32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void AppendLe16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void PadTo(std::vector<uint8_t>& out, size_t alignment) {
    out.resize((out.size() + alignment - 1) / alignment * alignment, 0);
}

inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace pe
