// 32-bit Windows executables (PE32, i386): their resources, to read and to
// replace, and the resources a resource compiler would make (the version
// block, the icon group). Any file can be handed in, so the reader trusts no
// offset, size or count it finds in the file. This header is the library's
// interface; nothing in it knows what program the image is.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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

// A resource of an ImageView: its data where it lies in the image's bytes.
struct ResourceView {
    ResourceKey Type;
    ResourceKey Name;
    uint16_t Language = 0;
    uint32_t CodePage = 0;
    const uint8_t* Data = nullptr;
    size_t Size = 0;

    std::vector<uint8_t> Bytes() const { return {Data, Data + Size}; }
};

// Resource types (RT_*).
inline constexpr uint16_t RtIcon = 3;
inline constexpr uint16_t RtRcData = 10;
inline constexpr uint16_t RtGroupIcon = 14;
inline constexpr uint16_t RtVersion = 16;
inline constexpr uint16_t RtManifest = 24;

// The data of one resource made while the image is written, straight into
// the new file, for data too large to be held twice (an installer's payload).
// Its data follows every other resource's, at the end of the resource
// section: `Append` appends it to `out` (already holding everything before
// it) and may grow it; `Reserve` is how many bytes it will most likely
// append, so that `out` need not be moved while it grows.
struct AppendedResource {
    ResourceKey Type;
    ResourceKey Name;
    uint16_t Language = 0;
    uint32_t CodePage = 0;
    uint64_t Reserve = 0;
    std::function<void(std::vector<uint8_t>& out)> Append;
};

// An image read where its bytes lie (a mapped file), for a reader that must
// not hold the file twice: the same checks as Image, nothing copied. The
// bytes must outlive the view and stay as they were. What is not a PE32
// image is refused from its first bytes.
// The first `size` bytes of a file of `fileSize` bytes, as far as they go:
// raises EPeError, as ImageView would, when they cannot start a PE image (no
// MZ signature, a PE header past the end, no PE signature). For a reader
// that refuses a file before it maps or reads the rest of it.
void CheckImageStart(const uint8_t* head, size_t size, uint64_t fileSize);

class ImageView {
public:
    ImageView(const uint8_t* file, size_t size);

    const std::vector<ResourceView>& Resources() const { return Resources_; }
    bool Signed() const { return Certificates_.Size != 0; }
    uint32_t SizeOfImage() const { return SizeOfImage_; }

    const uint8_t* Data() const { return File_; }
    size_t Size() const { return Size_; }
    // Where the certificate table is in the file (Size 0 when there is
    // none), and the two fields that an Authenticode digest leaves out with
    // it: the checksum and the certificate table's directory entry.
    struct Place {
        uint64_t Offset = 0;
        uint64_t Size = 0;
    };
    Place Certificates() const { return Certificates_; }
    size_t ChecksumOffset() const { return ChecksumOffset_; }
    size_t CertificateEntryOffset() const { return CertificateEntryOffset_; }

private:
    const uint8_t* File_;
    size_t Size_;
    uint32_t SizeOfImage_ = 0;
    Place Certificates_;
    size_t ChecksumOffset_ = 0;
    size_t CertificateEntryOffset_ = 0;
    std::vector<ResourceView> Resources_;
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
    //
    // With `appended`, that resource is one of them, its data written by its
    // Append at the end of the resource section; what Append raises
    // propagates.
    std::vector<uint8_t> WithResources(const std::vector<Resource>& resources,
                                       const AppendedResource* appended = nullptr) const;

    // The size of the image in memory (SizeOfImage): what the loader reserves.
    uint32_t SizeOfImage() const;

private:
    std::vector<uint8_t> File_;
    std::vector<Resource> Resources_;
};

// The version block, VS_VERSIONINFO: a VS_FIXEDFILEINFO (file and product
// version, VOS_NT_WINDOWS32, VFT_APP) and one string table with its
// translation, in `Language` and `CodePage`.
struct VersionInfo {
    std::array<uint16_t, 4> FileVersion{};    // A.B.C.D
    std::array<uint16_t, 4> ProductVersion{}; // A.B.C.D
    uint16_t Language = 0;                    // of the string table and the translation
    uint16_t CodePage = 0;
    // The string table, keys and values in UTF-8 (stored as UTF-16), in order.
    std::vector<std::pair<std::string, std::string>> Strings;

    // The value of `key` in Strings; nullptr when it has none.
    const std::string* String(std::string_view key) const;
};

// The RT_VERSION resource, id 1 in `resourceLanguage`, laid out as windres
// lays out the same VERSIONINFO statement; the string table is named by the
// language and code page ("041103a4" for 0x0411, 932). Raises EPeError for a
// string that is not UTF-8 or too long for the block.
Resource VersionResource(const VersionInfo& info, uint16_t resourceLanguage);

// The version block `data` as VersionResource writes one, read back: the
// first string table and the first translation. Raises EPeError, saying why,
// for a block that is not one (a node past its parent, no fixed file info,
// an unterminated key).
VersionInfo ReadVersionBlock(const std::vector<uint8_t>& data);

// From the bytes of an .ico file: one RT_ICON resource per image, numbered
// from `firstIconId`, then the RT_GROUP_ICON `group` that lists them
// (GRPICONDIR, each entry's fields as the file's directory gives them and the
// image's 16-bit id), all in `language`. Raises EPeError, saying why, for a
// file that is not an ICO (a cursor, no images, an image past the end).
std::vector<Resource> IconResources(const std::vector<uint8_t>& ico, ResourceKey group,
                                    uint16_t firstIconId, uint16_t language);

// One image of an RT_GROUP_ICON resource, as its directory lists it.
struct IconEntry {
    unsigned Width = 0, Height = 0; // in pixels (256 where the byte says 0)
    unsigned BitCount = 0;
    uint16_t Id = 0; // of its RT_ICON resource
};

// The entries of the RT_GROUP_ICON resource `data`; raises EPeError for one
// shorter than its count says.
std::vector<IconEntry> ReadIconGroup(const std::vector<uint8_t>& data);

// The PE checksum (the one CheckSumMappedFile computes) of `file`, whose checksum field (at
// `fieldOffset`) counts as zero.
uint32_t Checksum(const std::vector<uint8_t>& file, size_t fieldOffset);

} // namespace pe
