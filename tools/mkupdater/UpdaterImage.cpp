#include "tools/mkupdater/UpdaterImage.h"

#include "codec/PayloadCheck.h"
#include "codec/PayloadEncoder.h"
#include "codec/ResourceNames.h"
#include "identity/IdentityDefaults.h"
#include "identity/IdentityFields.h"
#include "tools/mkupdater/MakerOptions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <new>

namespace {

std::string FromU8(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// The names are ASCII, the same in UTF-16.
std::u16string Utf16Name(const std::string& name) {
    return {name.begin(), name.end()};
}

bool IsRcData(const pe::Resource& r, const std::string& name) {
    return r.Type == pe::ResourceKey::Number(pe::RtRcData) && r.Name.IsName() &&
           r.Name.Name == Utf16Name(name);
}

pe::Resource RcData(const std::string& name, std::vector<uint8_t> data) {
    pe::Resource r;
    r.Type = pe::ResourceKey::Number(pe::RtRcData);
    r.Name = pe::ResourceKey::Named(Utf16Name(name));
    r.Language = UpdaterLanguage;
    r.Data = std::move(data);
    return r;
}

// The tail of a file being built, as the stream the encoder writes: writes
// go at the position, seeks stay inside what is written.
class TailStream : public TStream {
public:
    explicit TailStream(std::vector<uint8_t>& out) : Out_(out), Start_(out.size()) {}

    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        const size_t at = Start_ + Position_;
        const auto n = static_cast<size_t>(count);
        if (at + n > Out_.size()) Out_.resize(at + n);
        std::memcpy(Out_.data() + at, buffer, n);
        Position_ += n;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t size = static_cast<int64_t>(Out_.size() - Start_);
        const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                             : origin == TSeekOrigin::soCurrent
                                 ? static_cast<int64_t>(Position_)
                                 : size;
        const int64_t to = std::clamp<int64_t>(base + offset, 0, size);
        Position_ = static_cast<size_t>(to);
        return to;
    }

private:
    std::vector<uint8_t>& Out_;
    size_t Start_;
    size_t Position_ = 0;
};

// Blocks of 256 KiB: each thread's parse holds memory in proportion to its
// block, and mkupdater holds the content and the whole updater besides, so
// that its blocks are a quarter of paypack's (about 30 MiB in all, on eight
// threads, against 80), at the cost of a byte or two at each boundary.
constexpr EncodeOptions Packing{0, 1u << 18, 0};

} // namespace

std::string VersionText(const std::array<uint16_t, 4>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

std::string DefaultVersionText() {
    return FromU8(DefaultVersion);
}

VersionTexts VersionTextsOf(const std::string& makerKey, const std::string& title) {
    return {makerKey, title, title + " " + FromU8(DescriptionWord)};
}

VersionBlock DefaultVersionBlock() {
    VersionTexts texts = VersionTextsOf(FromU8(InfoOf(IdentityField::MakerKeyName).Default),
                                        FromU8(InfoOf(IdentityField::ProductTitle).Default));
    VersionBlock block;
    block.Version = *ParseVersion(DefaultVersionText());
    block.Company = std::move(texts.Company);
    block.Product = std::move(texts.Product);
    block.Description = std::move(texts.Description);
    return block;
}

pe::VersionInfo UpdaterVersionInfo(const VersionBlock& block) {
    pe::VersionInfo info;
    info.FileVersion = info.ProductVersion = block.Version;
    info.Language = UpdaterLanguage;
    info.CodePage = UpdaterCodePage;
    const std::string version = VersionText(block.Version);
    info.Strings = {{"CompanyName", block.Company},
                    {"FileDescription", block.Description},
                    {"FileVersion", version},
                    {"InternalName", FromU8(UpdaterInternalName)}};
    if (!block.Copyright.empty()) info.Strings.emplace_back("LegalCopyright", block.Copyright);
    info.Strings.emplace_back("OriginalFilename", FromU8(UpdaterOriginalFilename));
    info.Strings.emplace_back("ProductName", block.Product);
    info.Strings.emplace_back("ProductVersion", version);
    return info;
}

pe::Resource UpdaterVersionResource(const VersionBlock& block) {
    return pe::VersionResource(UpdaterVersionInfo(block), UpdaterLanguage);
}

std::optional<VersionBlock> MakersVersionBlock(const pe::VersionInfo& info) {
    const std::string* company = info.String("CompanyName");
    const std::string* product = info.String("ProductName");
    const std::string* description = info.String("FileDescription");
    if (!company || !product || !description) return std::nullopt;
    VersionBlock block;
    block.Version = info.FileVersion;
    block.Company = *company;
    block.Product = *product;
    block.Description = *description;
    if (const std::string* copyright = info.String("LegalCopyright")) block.Copyright = *copyright;
    return block;
}

EPayloadTooLarge::EPayloadTooLarge(uint64_t payload, uint64_t limit)
    : std::runtime_error("the payload is " + std::to_string(payload) +
                         " bytes, more than the " + std::to_string(limit) +
                         " bytes this stub can carry: an updater's image must fit, with the "
                         "decoder's buffers, into the 2 GB of a 32-bit process on Windows "
                         "Vista; split the content into several updaters"),
      Payload(payload), Limit(limit) {}

uint64_t LargestPayload(uint64_t content) {
    return content + content / 32 + 4096;
}

uint64_t LargestContentThatFits(uint64_t limit) {
    if (limit < LargestPayload(0)) return 0;
    uint64_t content = (limit - LargestPayload(0)) / 33 * 32;
    while (LargestPayload(content + 1) <= limit) ++content;
    return content;
}

uint64_t MaxPayload(const pe::Image& stub) {
    // The stub's image, its resources (which the new ones replace) counted
    // as if they stayed: a little less than the exact room.
    const uint64_t stubImage = stub.SizeOfImage();
    return stubImage >= MaxUpdaterImage ? 0 : MaxUpdaterImage - stubImage;
}

pe::Image ReadStub(std::vector<uint8_t> stub) {
    pe::Image image(std::move(stub));
    const auto& resources = image.Resources();
    // A made updater as the stub would keep its icon but none of its names;
    // a signed release is one too, before it is a signed stub.
    if (std::any_of(resources.begin(), resources.end(),
                    [](const pe::Resource& r) { return IsRcData(r, PayloadResourceName); }))
        throw EStubRefused("is an updater, not the stub; use --print-project --from it to "
                           "start from what it carries");
    if (image.Signed())
        throw EStubRefused("carries a signature; a stub is signed by nobody: sign after making "
                           "(mkupdater --sign)");
    if (std::none_of(resources.begin(), resources.end(),
                     [](const pe::Resource& r) { return IsRcData(r, IdentityResourceName); }))
        throw EStubRefused("has no IDENTITY resource: it is not an updater stub");
    return image;
}

MadeUpdater MakeUpdater(const pe::Image& stub, const UpdaterParts& parts) {
    const std::string checkName = CheckResourceName(PayloadResourceName);
    std::vector<pe::Resource> resources;
    for (const pe::Resource& r : stub.Resources()) {
        const bool written = IsRcData(r, PayloadResourceName) || IsRcData(r, checkName) ||
                             IsRcData(r, IdentityResourceName) ||
                             r.Type == pe::ResourceKey::Number(pe::RtVersion);
        const bool icon = r.Type == pe::ResourceKey::Number(pe::RtIcon) ||
                          r.Type == pe::ResourceKey::Number(pe::RtGroupIcon);
        if (!written && !(icon && parts.Icon)) resources.push_back(r);
    }
    const auto check = payload::MakeCheckRecord(parts.Content.data(), parts.Content.size());
    resources.push_back(RcData(checkName, {check.begin(), check.end()}));
    resources.push_back(RcData(IdentityResourceName, parts.Identity));
    resources.push_back(UpdaterVersionResource(parts.Version));
    if (parts.Icon)
        for (pe::Resource& r : pe::IconResources(*parts.Icon, pe::ResourceKey::Number(1), 1,
                                                 UpdaterLanguage))
            resources.push_back(std::move(r));

    // The payload, last in the file, packed where it stays.
    const uint64_t limit = MaxPayload(stub);
    MadeUpdater made;
    pe::AppendedResource payload;
    payload.Type = pe::ResourceKey::Number(pe::RtRcData);
    payload.Name = pe::ResourceKey::Named(Utf16Name(PayloadResourceName));
    payload.Language = UpdaterLanguage;
    payload.Reserve = std::min(LargestPayload(parts.Content.size()), limit);
    payload.Append = [&](std::vector<uint8_t>& out) {
        TailStream tail(out);
        const auto size = static_cast<uint64_t>(EncodePayload(parts.Content, tail, {}, Packing));
        if (size > limit) throw EPayloadTooLarge(size, limit);
        made.PayloadSize = size;
    };
    made.Image = stub.WithResources(resources, &payload);
    return made;
}
