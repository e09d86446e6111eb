// A 32-bit Windows executable as the maker's tool sees it: its resources, to
// read and to replace. Any file can be handed in (mkupdater --stub), so the
// reader trusts no offset, size or count it finds in the file. The builders of
// the version block and the icon group are in ResourceBuilders.h.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe {

// The file is not an image this tool can rewrite; the message says why
// ("truncated section table", "resource directory loops", ...).
class EPeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A resource type or name: a number, or a name (UTF-16, as the file holds it).
struct ResourceKey {
    uint16_t Id = 0;
    std::u16string Name; // empty: the key is Id

    static ResourceKey Number(uint16_t id) { return {id, {}}; }
    static ResourceKey Named(std::u16string name) { return {0, std::move(name)}; }
    bool IsName() const { return !Name.empty(); }
    bool operator==(const ResourceKey&) const = default;
};

struct Resource {
    ResourceKey Type;
    ResourceKey Name;
    uint16_t Language = 0;
    uint32_t CodePage = 0;
    std::vector<uint8_t> Data;
};

class Image {
public:
    // Parses `file`: the headers, the section table (sections in ascending
    // order, none overlapping another, all inside the file) and the whole
    // resource tree. Raises EPeError, with a message that says what is wrong,
    // for anything else than a well-formed PE32 i386 image.
    explicit Image(std::vector<uint8_t> file);

    // Every resource of the image, in the order of its directory.
    const std::vector<Resource>& Resources() const { return Resources_; }
    // True when the image carries a certificate table (a signature).
    bool Signed() const;

    // The file with its resources replaced by `resources`: the resource
    // section rebuilt as the image's last section, the data directory,
    // SizeOfImage, SizeOfInitializedData and the checksum updated. The same
    // image and resources give the same bytes, whatever their order.
    //
    // Sections that followed the resources (.reloc) move up in their place,
    // with the data directories that point into them; only discardable
    // sections can, since code may address any other. Bytes after the last
    // section (a symbol table) follow the new last section. Everything else
    // is left as it was, byte for byte.
    //
    // The directory is sorted as the loader's binary search expects: named
    // entries first, by upper-case name, then ids ascending. Names are
    // written as given; the loader upper-cases the name it looks for, so a
    // name meant to be found is upper case, as resource compilers write them.
    //
    // Raises EPeError for a signed image (sign after writing), a resource
    // section that holds other data, a non-discardable section after it, two
    // resources with the same type, name and language, or an image that would
    // pass 4 GiB.
    std::vector<uint8_t> WithResources(const std::vector<Resource>& resources) const;

private:
    std::vector<uint8_t> File_;
    std::vector<Resource> Resources_;
};

// The PE checksum (the one CheckSumMappedFile computes) of `file`, whose checksum field (at
// `fieldOffset`) counts as zero.
uint32_t Checksum(const std::vector<uint8_t>& file, size_t fieldOffset);

} // namespace pe
