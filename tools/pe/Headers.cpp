#include "tools/pe/Headers.h"

namespace pe {
namespace {

constexpr uint16_t MachineI386 = 0x014C;
constexpr uint16_t OptionalMagicPe32 = 0x010B;
constexpr size_t OptionalFixedSize = 96; // PE32, up to NumberOfRvaAndSizes
constexpr size_t MaxDirectories = 16;
constexpr size_t MaxSections = 96; // the loader's own limit

bool PowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

std::string Hex(uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

std::string Describe(const std::vector<Section>& sections, size_t index) {
    return "section " + std::to_string(index + 1) + " (" + sections[index].Name + ")";
}

Section ReadSection(const ByteReader& in, size_t at) {
    Section s;
    const uint8_t* name = in.At(at);
    for (size_t i = 0; i < 8 && name[i] != 0; ++i)
        s.Name.push_back(static_cast<char>(name[i]));
    s.VirtualSize = ByteReader::Le32(in.At(at + 8));
    s.VirtualAddress = ByteReader::Le32(in.At(at + 12));
    s.SizeOfRawData = ByteReader::Le32(in.At(at + 16));
    s.PointerToRawData = ByteReader::Le32(in.At(at + 20));
    s.Characteristics = ByteReader::Le32(in.At(at + 36));
    return s;
}

void CheckSections(const Headers& h, uint64_t fileSize) {
    const auto& sections = h.Sections;
    uint64_t nextAddress = AlignUp(h.SizeOfHeaders, h.SectionAlignment);
    uint64_t nextRaw = h.SizeOfHeaders;
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        if (s.VirtualAddress % h.SectionAlignment != 0)
            Refuse(Describe(sections, i) + " is not at a multiple of the section alignment");
        if (s.VirtualAddress < nextAddress)
            Refuse(i == 0 ? Describe(sections, i) + " overlaps the headers"
                          : "sections out of order or overlapping: " + Describe(sections, i) +
                                " starts before " + Describe(sections, i - 1) + " ends");
        nextAddress = AlignUp(uint64_t(s.VirtualAddress) + s.Extent(), h.SectionAlignment);
        if (nextAddress > 0xFFFFFFFF) Refuse(Describe(sections, i) + " ends past 4 GiB");
        if (s.SizeOfRawData == 0) continue;
        if (!Fits(s.PointerToRawData, s.SizeOfRawData, fileSize))
            Refuse(Describe(sections, i) + ": its data is past the end of the file");
        if (s.PointerToRawData < nextRaw)
            Refuse("sections out of order or overlapping in the file: " + Describe(sections, i) +
                   " at " + Hex(s.PointerToRawData));
        nextRaw = uint64_t(s.PointerToRawData) + s.SizeOfRawData;
    }
}

} // namespace

int Headers::SectionAt(uint32_t rva) const {
    for (size_t i = 0; i < Sections.size(); ++i)
        if (Sections[i].Contains(rva)) return static_cast<int>(i);
    return -1;
}

uint32_t Headers::FileOffset(uint32_t rva, uint32_t size, const char* what) const {
    const int index = SectionAt(rva);
    if (index < 0) Refuse(std::string(what) + " at " + Hex(rva) + " is outside every section");
    const Section& s = Sections[size_t(index)];
    const uint32_t inside = rva - s.VirtualAddress;
    if (!Fits(inside, size, s.SizeOfRawData) || !Fits(inside, size, s.Extent()))
        Refuse(std::string(what) + " at " + Hex(rva) + " runs past the data of its section");
    return s.PointerToRawData + inside;
}

void CheckImageStart(const uint8_t* head, size_t size, uint64_t fileSize) {
    const ByteReader in(head, size);
    if (fileSize < 64 || size < 64) Refuse("truncated DOS header: not an executable");
    if (in.At(0)[0] != 'M' || in.At(0)[1] != 'Z') Refuse("not an executable (no MZ signature)");
    const uint32_t peOffset = in.U32(0x3C, "PE header offset");
    if (!Fits(peOffset, 24, fileSize)) Refuse("PE header past the end of the file");
    if (!Fits(peOffset, 4, size)) return;
    const uint8_t* signature = in.At(peOffset);
    if (signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 || signature[3] != 0)
        Refuse("no PE signature: not a Windows executable");
}

Headers ReadHeaders(const uint8_t* file, size_t size) {
    const ByteReader in(file, size);
    CheckImageStart(file, size, size);
    Headers h;
    const uint32_t peOffset = in.U32(0x3C, "PE header offset");
    h.CoffOffset = size_t(peOffset) + 4;
    const uint16_t machine = in.U16(h.CoffOffset, "file header");
    if (machine != MachineI386) Refuse("not a 32-bit x86 image (machine " + Hex(machine) + ")");
    const uint16_t sectionCount = in.U16(h.CoffOffset + 2, "file header");
    h.PointerToSymbolTable = in.U32(h.CoffOffset + 8, "file header");
    const uint16_t optionalSize = in.U16(h.CoffOffset + 16, "file header");
    h.OptionalOffset = h.CoffOffset + 20;

    if (optionalSize < OptionalFixedSize) Refuse("optional header too small for a PE32 image");
    in.Need(h.OptionalOffset, optionalSize, "optional header");
    const uint16_t magic = in.U16(h.OptionalOffset, "optional header");
    if (magic != OptionalMagicPe32)
        Refuse("not a PE32 image (optional header magic " + Hex(magic) + ")");
    h.SizeOfInitializedData = in.U32(h.OptionalOffset + 8, "optional header");
    h.SectionAlignment = in.U32(h.OptionalOffset + 32, "optional header");
    h.FileAlignment = in.U32(h.OptionalOffset + 36, "optional header");
    h.SizeOfHeaders = in.U32(h.OptionalOffset + 60, "optional header");
    const uint32_t directoryCount = in.U32(h.OptionalOffset + 92, "optional header");
    if (directoryCount > MaxDirectories)
        Refuse("too many data directories (" + std::to_string(directoryCount) + ")");
    if (optionalSize < OptionalFixedSize + 8 * directoryCount)
        Refuse("the data directories do not fit in the optional header");
    h.DirectoryOffset = h.OptionalOffset + OptionalFixedSize;
    for (size_t i = 0; i < directoryCount; ++i)
        h.Directories.push_back({ByteReader::Le32(in.At(h.DirectoryOffset + 8 * i)),
                                 ByteReader::Le32(in.At(h.DirectoryOffset + 8 * i + 4))});

    if (!PowerOfTwo(h.FileAlignment) || h.FileAlignment > 0x10000)
        Refuse("file alignment " + Hex(h.FileAlignment) + " is not a power of two up to 64 KiB");
    if (!PowerOfTwo(h.SectionAlignment) || h.SectionAlignment < h.FileAlignment)
        Refuse("section alignment " + Hex(h.SectionAlignment) +
               " is not a power of two at least the file alignment");

    if (sectionCount == 0) Refuse("the image has no sections");
    if (sectionCount > MaxSections)
        Refuse("too many sections (" + std::to_string(sectionCount) + ")");
    h.SectionTableOffset = h.OptionalOffset + optionalSize;
    in.Need(h.SectionTableOffset, uint64_t(sectionCount) * SectionHeaderSize, "section table");
    if (h.SizeOfHeaders > in.Size()) Refuse("SizeOfHeaders is past the end of the file");
    if (h.SectionTableOffset + size_t(sectionCount) * SectionHeaderSize > h.SizeOfHeaders)
        Refuse("the section table runs past SizeOfHeaders");
    for (size_t i = 0; i < sectionCount; ++i)
        h.Sections.push_back(ReadSection(in, h.SectionTableOffset + i * SectionHeaderSize));
    CheckSections(h, in.Size());

    h.RawEnd = h.SizeOfHeaders;
    for (const Section& s : h.Sections)
        if (s.SizeOfRawData != 0) h.RawEnd = s.PointerToRawData + s.SizeOfRawData;

    const DataDirectory security = h.Directory(SecurityDirectory);
    if (security.Size != 0 && !Fits(security.Rva, security.Size, in.Size()))
        Refuse("the certificate table is past the end of the file");
    return h;
}

} // namespace pe
