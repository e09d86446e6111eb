// What the tests need to look into an image on their own, without the
// library's reader: the fixtures' bytes and the fields at their documented
// places.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe::test {

inline std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(PE_FIXTURES) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f.at(at)) | uint32_t(f.at(at + 1)) << 8 | uint32_t(f.at(at + 2)) << 16 |
           uint32_t(f.at(at + 3)) << 24;
}
inline uint16_t Get16(const std::vector<uint8_t>& f, size_t at) {
    return static_cast<uint16_t>(f.at(at) | f.at(at + 1) << 8);
}
inline void Set32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        f.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void Set16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
    f.at(at) = static_cast<uint8_t>(v);
    f.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

struct SectionFacts {
    std::string Name;
    size_t Header; // offset of its section table entry
    uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData, Characteristics;
};

// The PE32 layout, read field by field at the offsets of the format.
struct ImageFacts {
    explicit ImageFacts(const std::vector<uint8_t>& f) {
        const size_t pe = Get32(f, 0x3C);
        Coff = pe + 4;
        Optional = Coff + 20;
        SectionTable = Optional + Get16(f, Coff + 16);
        SectionAlignment = Get32(f, Optional + 32);
        FileAlignment = Get32(f, Optional + 36);
        SizeOfImage = Get32(f, Optional + 56);
        SizeOfHeaders = Get32(f, Optional + 60);
        CheckSum = Get32(f, Optional + 64);
        SizeOfInitializedData = Get32(f, Optional + 8);
        for (size_t i = 0; i < Get16(f, Coff + 2); ++i) {
            const size_t h = SectionTable + 40 * i;
            SectionFacts s{std::string(reinterpret_cast<const char*>(&f.at(h)),
                                       strnlen(reinterpret_cast<const char*>(&f.at(h)), 8)),
                           h,
                           Get32(f, h + 8),
                           Get32(f, h + 12),
                           Get32(f, h + 16),
                           Get32(f, h + 20),
                           Get32(f, h + 36)};
            Sections.push_back(s);
        }
    }
    size_t Directory(size_t index) const { return Optional + 96 + 8 * index; }
    const SectionFacts& Named(const std::string& name) const {
        for (const auto& s : Sections)
            if (s.Name == name) return s;
        throw std::runtime_error("no section " + name);
    }
    size_t ChecksumOffset() const { return Optional + 64; }

    size_t Coff, Optional, SectionTable;
    uint32_t SectionAlignment, FileAlignment, SizeOfImage, SizeOfHeaders, CheckSum;
    uint32_t SizeOfInitializedData;
    std::vector<SectionFacts> Sections;
};

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& f, size_t at, size_t size) {
    return {f.begin() + std::ptrdiff_t(at), f.begin() + std::ptrdiff_t(at + size)};
}

} // namespace pe::test
