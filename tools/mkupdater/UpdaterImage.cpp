#include "tools/mkupdater/UpdaterImage.h"

#include "codec/ResourceNames.h"

#include <algorithm>

namespace {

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
    r.Language = pe::LangJapanese;
    r.Data = std::move(data);
    return r;
}

} // namespace

pe::Image ReadStub(std::vector<uint8_t> stub) {
    pe::Image image(std::move(stub));
    if (image.Signed())
        throw EStubRefused("carries a signature; a stub is signed by nobody: sign after making "
                           "(mkupdater --sign)");
    const auto& resources = image.Resources();
    if (std::none_of(resources.begin(), resources.end(),
                     [](const pe::Resource& r) { return IsRcData(r, IdentityResourceName); }))
        throw EStubRefused("has no IDENTITY resource: it is not an updater stub");
    return image;
}

std::vector<uint8_t> MakeUpdater(const pe::Image& stub, UpdaterParts parts) {
    std::vector<pe::Resource> resources;
    for (const pe::Resource& r : stub.Resources()) {
        const bool written = IsRcData(r, PayloadResourceName) ||
                             IsRcData(r, CheckResourceName(PayloadResourceName)) ||
                             IsRcData(r, IdentityResourceName) ||
                             r.Type == pe::ResourceKey::Number(pe::RtVersion);
        const bool icon = r.Type == pe::ResourceKey::Number(pe::RtIcon) ||
                          r.Type == pe::ResourceKey::Number(pe::RtGroupIcon);
        if (!written && !(icon && parts.Icon)) resources.push_back(r);
    }
    resources.push_back(RcData(PayloadResourceName, std::move(parts.Payload)));
    resources.push_back(RcData(CheckResourceName(PayloadResourceName), std::move(parts.Check)));
    resources.push_back(RcData(IdentityResourceName, std::move(parts.Identity)));
    resources.push_back(pe::VersionResource(parts.Version));
    if (parts.Icon)
        for (pe::Resource& r : pe::IconResources(*parts.Icon))
            resources.push_back(std::move(r));
    return stub.WithResources(resources);
}
