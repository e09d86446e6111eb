// A 32-bit Windows executable as the maker's tool sees it: its resources, to
// read and to replace. Any file can be handed in (mkupdater --stub), so the
// reader trusts no offset, size or count it finds in the file.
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
    // Parses `file`; raises EPeError.
    explicit Image(std::vector<uint8_t> file);

    // Every resource of the image, in the order of its directory.
    const std::vector<Resource>& Resources() const { return Resources_; }
    // True when the image carries a certificate table (a signature).
    bool Signed() const;

    // The file with its resources replaced by `resources`: the resource
    // section rebuilt as the image's last section, the data directory,
    // SizeOfImage, SizeOfInitializedData and the checksum updated. The same
    // image and resources give the same bytes.
    std::vector<uint8_t> WithResources(const std::vector<Resource>& resources) const;

private:
    std::vector<uint8_t> File_;
    std::vector<Resource> Resources_;
};

// The PE checksum of `file`, whose checksum field (at `fieldOffset`) counts
// as zero.
uint32_t Checksum(const std::vector<uint8_t>& file, size_t fieldOffset);

} // namespace pe
