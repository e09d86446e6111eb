#include "tools/pe/PeImage.h"

#include "tools/pe/Bytes.h"
#include "tools/pe/Headers.h"
#include "tools/pe/ResourceTree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace pe {
namespace {

constexpr uint32_t NewResourceCharacteristics = 0x40000040; // initialized data, readable
constexpr char NewResourceName[] = ".rsrc";
constexpr uint64_t PageSize = 4096;

// Which section holds the resources, and which follow it and move up.
struct ResourcePlace {
    bool Exists = false;
    size_t Index = 0; // the resource section, or where a new one goes
};

ResourcePlace FindResourceSection(const Headers& h) {
    const DataDirectory dir = h.Directory(ResourceDirectory);
    ResourcePlace place{false, h.Sections.size()};
    if (dir.Rva != 0) {
        const int index = h.SectionAt(dir.Rva);
        if (index < 0) Refuse("the resource directory is outside every section");
        if (h.Sections[size_t(index)].VirtualAddress != dir.Rva)
            Refuse("the resource directory does not start its section, which holds other data");
        place = {true, size_t(index)};
    }
    // Every other directory must still point where it did after the rewrite.
    for (size_t d = 0; d < h.Directories.size(); ++d) {
        const uint32_t rva = h.Directories[d].Rva;
        if (d == ResourceDirectory || d == SecurityDirectory || rva == 0) continue;
        // Such an address could land in the rebuilt resources.
        if (rva >= h.SizeOfHeaders && h.SectionAt(rva) < 0)
            Refuse("data directory " + std::to_string(d) + " points outside every section");
        if (place.Exists && h.Sections[place.Index].Contains(rva))
            Refuse("the resource section holds other data (data directory " + std::to_string(d) +
                   ")");
    }
    return place;
}

uint32_t Narrow(uint64_t value) {
    if (value > 0xFFFFFFFF) Refuse("the rewritten image would be larger than 4 GiB");
    return static_cast<uint32_t>(value);
}

void WriteSectionHeader(std::vector<uint8_t>& out, size_t at, const Section& s) {
    PutLe32(out, at + 8, s.VirtualSize);
    PutLe32(out, at + 12, s.VirtualAddress);
    PutLe32(out, at + 16, s.SizeOfRawData);
    PutLe32(out, at + 20, s.PointerToRawData);
}

} // namespace

ImageView::ImageView(const uint8_t* file, size_t size) : File_(file), Size_(size) {
    const Headers h = ReadHeaders(file, size);
    SizeOfImage_ = ByteReader::Le32(file + h.SizeOfImageOffset());
    const DataDirectory security = h.Directory(SecurityDirectory);
    Certificates_ = {security.Rva, security.Size};
    ChecksumOffset_ = h.ChecksumOffset();
    CertificateEntryOffset_ = h.DirectoryOffset + 8 * SecurityDirectory;
    const DataDirectory dir = h.Directory(ResourceDirectory);
    if (dir.Rva != 0) Resources_ = ReadResourceTree(file, size, h, dir.Rva);
}

Image::Image(std::vector<uint8_t> file) : File_(std::move(file)) {
    const ImageView view(File_.data(), File_.size());
    for (const ResourceView& r : view.Resources())
        Resources_.push_back({r.Type, r.Name, r.Language, r.CodePage, r.Bytes()});
}

bool Image::Signed() const {
    return ReadHeaders(File_).Directory(SecurityDirectory).Size != 0;
}

uint32_t Image::SizeOfImage() const {
    return ByteReader::Le32(File_.data() + ReadHeaders(File_).SizeOfImageOffset());
}

std::vector<uint8_t> Image::WithResources(const std::vector<Resource>& given,
                                          const AppendedResource* appended) const {
    const Headers h = ReadHeaders(File_);
    if (h.Directory(SecurityDirectory).Size != 0)
        Refuse("the image is signed; write its resources first, then sign it");
    if (h.Directories.size() <= ResourceDirectory)
        Refuse("the image has no data directory for resources");
    const ResourcePlace place = FindResourceSection(h);
    const auto& old = h.Sections;

    // What stays in place: the headers and every section before the
    // resources, with any bytes between them.
    uint64_t keep;
    uint64_t address;
    if (place.Exists) {
        const Section& r = old[place.Index];
        keep = r.SizeOfRawData != 0 ? r.PointerToRawData : h.RawEnd;
        for (size_t i = place.Index; i < old.size(); ++i)
            if (old[i].SizeOfRawData != 0) keep = std::min<uint64_t>(keep, old[i].PointerToRawData);
        address = r.VirtualAddress;
    } else {
        const size_t tableEnd = h.SectionTableOffset + (old.size() + 1) * SectionHeaderSize;
        const auto slot = File_.begin() + std::ptrdiff_t(tableEnd - SectionHeaderSize);
        if (tableEnd > h.SizeOfHeaders ||
            std::any_of(slot, slot + SectionHeaderSize, [](uint8_t b) { return b != 0; }))
            Refuse("no room in the headers for a resource section");
        keep = h.RawEnd;
        const Section& last = old.back();
        address = AlignUp(uint64_t(last.VirtualAddress) + last.Extent(), h.SectionAlignment);
    }
    // Room for everything at once, so that an appended resource grows the
    // file without moving it.
    std::vector<uint8_t> out;
    try {
        out.reserve(size_t(std::min<uint64_t>(
            uint64_t(File_.size()) + (appended ? appended->Reserve : 0) + (1u << 20), SIZE_MAX)));
    } catch (const std::bad_alloc&) {
        // Not that much in one piece (a 32-bit process): grown as it goes.
    } catch (const std::length_error&) {
    }
    out.assign(File_.begin(), File_.begin() + std::ptrdiff_t(keep));

    // The sections after the resources move up by the resource section's
    // place; only those the loader may drop (relocations, debug data) can,
    // since code may address any other.
    std::vector<Section> moved;
    std::vector<int64_t> shift;
    for (size_t i = place.Exists ? place.Index + 1 : old.size(); i < old.size(); ++i) {
        const Section& s = old[i];
        if (!(s.Characteristics & SectionDiscardable))
            Refuse("section " + s.Name + " follows the resources and cannot be moved");
        // Debug directory entries hold file offsets of their own.
        const DataDirectory debug = h.Directory(DebugDirectory);
        if (debug.Rva != 0 && s.Contains(debug.Rva))
            Refuse("section " + s.Name + " follows the resources and holds the debug directory");
        Section n = s;
        n.VirtualAddress = Narrow(address);
        if (s.SizeOfRawData != 0) {
            PadTo(out, h.FileAlignment);
            n.PointerToRawData = Narrow(out.size());
            const uint8_t* raw = File_.data() + s.PointerToRawData;
            out.insert(out.end(), raw, raw + s.SizeOfRawData);
        }
        address = AlignUp(uint64_t(n.VirtualAddress) + n.Extent(), h.SectionAlignment);
        shift.push_back(int64_t(n.VirtualAddress) - int64_t(s.VirtualAddress));
        moved.push_back(n);
    }

    Section rsrc;
    if (place.Exists)
        rsrc = old[place.Index];
    else
        rsrc.Characteristics = NewResourceCharacteristics;
    rsrc.VirtualAddress = Narrow(address);
    std::vector<Resource> withAppended;
    const Resource* placeholder = nullptr;
    if (appended) {
        withAppended = given;
        withAppended.push_back({appended->Type, appended->Name, appended->Language,
                                appended->CodePage, {}});
    }
    const std::vector<Resource>& resources = appended ? withAppended : given;
    if (appended) placeholder = &resources.back();
    size_t appendedEntry = 0;
    std::vector<uint8_t> tree =
        BuildResourceSection(resources, rsrc.VirtualAddress, placeholder, &appendedEntry);
    PadTo(out, h.FileAlignment);
    // Where a section's file offset and address agree within the page, a
    // loader can map it from the file rather than read it into memory of
    // its own: Windows maps every section, Wine only such ones. The
    // resources, which may be most of the file, start on such an offset.
    if (rsrc.VirtualAddress % h.FileAlignment == 0)
        while (out.size() % PageSize != rsrc.VirtualAddress % PageSize)
            out.resize(out.size() + h.FileAlignment);
    rsrc.PointerToRawData = Narrow(out.size());
    out.insert(out.end(), tree.begin(), tree.end());
    uint64_t rsrcSize = tree.size();
    tree = {};
    if (appended) {
        const size_t start = out.size();
        appended->Append(out);
        const uint64_t size = out.size() - start;
        if (size > 0xFFFFFFFFu) Refuse("a resource larger than 4 GiB");
        const size_t entry = rsrc.PointerToRawData + appendedEntry;
        PutLe32(out, entry, Narrow(uint64_t(rsrc.VirtualAddress) + rsrcSize));
        PutLe32(out, entry + 4, uint32_t(size));
        rsrcSize += size;
    }
    rsrc.VirtualSize = Narrow(rsrcSize);
    rsrc.SizeOfRawData = Narrow(AlignUp(rsrcSize, h.FileAlignment));
    PadTo(out, h.FileAlignment);
    const uint32_t sizeOfImage =
        Narrow(AlignUp(uint64_t(rsrc.VirtualAddress) + rsrc.VirtualSize, h.SectionAlignment));

    // The overlay (a symbol table) follows the sections as it did.
    const uint32_t overlay = Narrow(out.size());
    out.insert(out.end(), File_.data() + h.RawEnd, File_.data() + File_.size());
    Narrow(out.size());

    // The section table: the moved sections, then the resources.
    const size_t first = place.Exists ? place.Index : old.size();
    for (size_t i = 0; i < moved.size(); ++i) {
        const size_t from = h.SectionTableOffset + (first + 1 + i) * SectionHeaderSize;
        const size_t to = h.SectionTableOffset + (first + i) * SectionHeaderSize;
        std::memcpy(out.data() + to, File_.data() + from, SectionHeaderSize);
        WriteSectionHeader(out, to, moved[i]);
    }
    const size_t rsrcHeader = h.SectionTableOffset + (first + moved.size()) * SectionHeaderSize;
    if (place.Exists) {
        std::memcpy(out.data() + rsrcHeader,
                    File_.data() + h.SectionTableOffset + first * SectionHeaderSize,
                    SectionHeaderSize);
    } else {
        std::memset(out.data() + rsrcHeader, 0, SectionHeaderSize);
        std::memcpy(out.data() + rsrcHeader, NewResourceName, sizeof NewResourceName - 1);
        PutLe32(out, rsrcHeader + 36, rsrc.Characteristics);
        PutLe16(out, h.CoffOffset + 2, uint16_t(old.size() + 1));
    }
    WriteSectionHeader(out, rsrcHeader, rsrc);

    // The directories that pointed into a moved section follow it.
    for (size_t d = 0; d < h.Directories.size(); ++d) {
        const DataDirectory dir = h.Directories[d];
        if (d == SecurityDirectory || d == ResourceDirectory || dir.Rva == 0) continue;
        for (size_t i = 0; i < moved.size(); ++i)
            if (old[first + (place.Exists ? 1 : 0) + i].Contains(dir.Rva))
                PutLe32(out, h.DirectoryOffset + 8 * d, Narrow(uint64_t(dir.Rva + shift[i])));
    }
    PutLe32(out, h.DirectoryOffset + 8 * ResourceDirectory, rsrc.VirtualAddress);
    PutLe32(out, h.DirectoryOffset + 8 * ResourceDirectory + 4, rsrc.VirtualSize);

    if (h.PointerToSymbolTable >= h.RawEnd)
        PutLe32(out, h.CoffOffset + 8,
                Narrow(uint64_t(h.PointerToSymbolTable) - h.RawEnd + overlay));
    PutLe32(out, h.SizeOfImageOffset(), sizeOfImage);
    if (rsrc.Characteristics & SectionInitializedData) {
        const uint32_t before = place.Exists ? old[place.Index].SizeOfRawData : 0;
        PutLe32(out, h.SizeOfInitializedDataOffset(),
                h.SizeOfInitializedData - before + rsrc.SizeOfRawData);
    }
    PutLe32(out, h.ChecksumOffset(), Checksum(out, h.ChecksumOffset()));
    return out;
}

} // namespace pe
