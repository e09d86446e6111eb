// The headers of a PE32 image and its section table, read and checked against
// the file: what the reader and the writer of the resources stand on.
#pragma once

#include "tools/pe/Bytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

inline constexpr size_t SectionHeaderSize = 40;
inline constexpr uint32_t SectionInitializedData = 0x00000040;
inline constexpr uint32_t SectionDiscardable = 0x02000000;

enum DataDirectoryIndex : size_t {
    ResourceDirectory = 2,
    SecurityDirectory = 4, // a file offset, not an address
    DebugDirectory = 6,
};

struct DataDirectory {
    uint32_t Rva = 0;
    uint32_t Size = 0;
};

struct Section {
    std::string Name; // up to 8 bytes, as the header holds it
    uint32_t VirtualSize = 0;
    uint32_t VirtualAddress = 0;
    uint32_t SizeOfRawData = 0;
    uint32_t PointerToRawData = 0;
    uint32_t Characteristics = 0;

    // The addresses the section takes in memory before alignment.
    uint32_t Extent() const { return VirtualSize != 0 ? VirtualSize : SizeOfRawData; }
    bool Contains(uint32_t rva) const {
        return rva >= VirtualAddress && rva - VirtualAddress < Extent();
    }
};

struct Headers {
    size_t CoffOffset = 0;      // the file header, after "PE\0\0"
    size_t OptionalOffset = 0;  // the optional header
    size_t DirectoryOffset = 0; // the first data directory
    size_t SectionTableOffset = 0;
    uint32_t PointerToSymbolTable = 0;
    uint32_t SectionAlignment = 0;
    uint32_t FileAlignment = 0;
    uint32_t SizeOfHeaders = 0;
    uint32_t SizeOfInitializedData = 0;
    std::vector<DataDirectory> Directories; // NumberOfRvaAndSizes of them
    std::vector<Section> Sections;          // in ascending addresses and file offsets
    // Where the section data ends: the first byte after the last section's raw
    // data (SizeOfHeaders when no section has any). Bytes after it are the
    // overlay (a symbol table, a certificate table).
    uint32_t RawEnd = 0;

    size_t ChecksumOffset() const { return OptionalOffset + 64; }
    size_t SizeOfImageOffset() const { return OptionalOffset + 56; }
    size_t SizeOfInitializedDataOffset() const { return OptionalOffset + 8; }
    DataDirectory Directory(size_t index) const {
        return index < Directories.size() ? Directories[index] : DataDirectory{};
    }
    // The section whose addresses hold `rva`, or -1.
    int SectionAt(uint32_t rva) const;
    // The file offset of `size` bytes at `rva`, all inside one section's raw
    // data; raises EPeError naming `what` otherwise.
    uint32_t FileOffset(uint32_t rva, uint32_t size, const char* what) const;
};

// Raises EPeError for anything that is not a well-formed PE32 i386 image.
// What is not one is refused from its first bytes: nothing past the field
// that gives it away is read.
Headers ReadHeaders(const uint8_t* file, size_t size);
inline Headers ReadHeaders(const std::vector<uint8_t>& file) {
    return ReadHeaders(file.data(), file.size());
}

} // namespace pe
