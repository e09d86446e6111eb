// The updater a maker gets: a copy of the stub with the maker's payload, its
// check record, the identity record, the version block and (when given) the
// icon written into its resources. Everything else of the stub (the
// manifest, the form description, its code) stays as it is.
#pragma once

#include "tools/pe/PeImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// What a maker sets of the version block; UTF-8. The rest of it is the same
// for every updater (UpdaterVersionInfo).
struct VersionBlock {
    std::array<uint16_t, 4> Version{}; // the file's and the product's
    std::string Company;
    std::string Product;
    std::string Description;
    std::string Copyright; // empty: the block has none
};

// The version block's texts that follow from a product's names, for those
// its maker leaves out: the maker key, the title, and the title followed by
// アップデーター.
struct VersionTexts {
    std::string Company;
    std::string Product;
    std::string Description;
};
VersionTexts VersionTextsOf(const std::string& makerKey, const std::string& title);

// The default product's: its names' defaults in the field table, through
// VersionTextsOf, and its version (identity/IdentityDefaults.h); and that
// version as the option gives it ("1.0.0.0").
VersionBlock DefaultVersionBlock();
std::string DefaultVersionText();
// "A.B.C.D", as --product-version takes it.
std::string VersionText(const std::array<uint16_t, 4>& version);

// The whole version block of an updater: the maker's values, the names every
// updater has (InternalName, OriginalFilename), the versions as text, in
// Japanese and code page 932.
pe::VersionInfo UpdaterVersionInfo(const VersionBlock& block);
// The version block resource, as mkupdater and the stub's build write it.
pe::Resource UpdaterVersionResource(const VersionBlock& block);

// The maker's values read back from a version block; nullopt for one whose
// string table lacks a value an updater's has (the copyright may be absent).
std::optional<VersionBlock> MakersVersionBlock(const pe::VersionInfo& info);

// The largest image an updater may have, so that it runs on the oldest
// Windows it supports: a 32-bit process of Windows Vista, 2 GB of addresses
// when the program is not large-address aware (the stub is not). The loader
// maps the whole image, payload included, into one piece of it, from its
// base at 4 MiB, moved up by as much as 16 MiB since the stub asks for a
// random base. Above it the piece must end below the system's DLLs, which
// Vista packs down from 0x78000000 after a random 16 MiB at most; and beside
// it the rest of the process must still fit: the DLLs the program loads
// later, the code page and sorting tables, the heaps, the stack, and the
// decoder's 3 MiB window and its buffers, which it allocates while the image
// is mapped: 128 MiB for all of that.
inline constexpr uint64_t MiB = uint64_t{1} << 20;
inline constexpr uint64_t SystemDllsTop = 0x78000000;
inline constexpr uint64_t MaxUpdaterImage =
    SystemDllsTop - 16 * MiB - 128 * MiB - (0x400000 + 16 * MiB); // 1,756 MiB

// A payload larger than the stub can carry (see MaxUpdaterImage).
class EPayloadTooLarge : public std::runtime_error {
public:
    EPayloadTooLarge(uint64_t payload, uint64_t limit);
    uint64_t Payload, Limit;
};

// The largest payload `stub` can carry: what MaxUpdaterImage leaves of the
// stub's own image and resources.
uint64_t MaxPayload(const pe::Image& stub);

// The most that `content` bytes pack to, whatever they hold. The packer's
// parse is optimal, so it is never longer than the worst case's, random
// content coded as literal runs of 40 bytes: each run with its token byte
// and an eighth of a flag byte is under 3% more, and a block boundary every
// 256 KiB costs a few bytes of the rest of the 1/32 and the 4 KiB.
uint64_t LargestPayload(uint64_t content);
// The largest content whose payload is within `limit`, whatever it holds.
uint64_t LargestContentThatFits(uint64_t limit);

struct UpdaterParts {
    std::span<const uint8_t> Content; // packed straight into the image
    std::vector<uint8_t> Identity;
    VersionBlock Version;
    std::optional<std::vector<uint8_t>> Icon; // an .ico file; none: the stub's icon stays
};

// A stub that mkupdater does not write into: one without IDENTITY, a signed
// one, a made updater (it carries a payload).
class EStubRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stub, parsed and checked: raises pe::EPeError for a file that is not
// an image it can rewrite, EStubRefused for one it must not.
pe::Image ReadStub(std::vector<uint8_t> stub);

struct MadeUpdater {
    std::vector<uint8_t> Image;
    uint64_t PayloadSize = 0;
};

// The updater's bytes: the same stub and parts give the same bytes. The
// content is packed into the image as it is being built, so memory holds the
// content and the updater, not the payload a second time. Raises
// EPayloadTooLarge for a payload past MaxPayload(stub), EPayloadError for
// content that cannot be packed, pe::EPeError (an icon file the builders
// refuse among the reasons).
MadeUpdater MakeUpdater(const pe::Image& stub, const UpdaterParts& parts);
