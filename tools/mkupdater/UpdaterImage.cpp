#include "tools/mkupdater/UpdaterImage.h"

#include <algorithm>

namespace {

bool IsRcData(const pe::Resource& r, const char16_t* name) {
    return r.Type == pe::ResourceKey::Number(pe::RtRcData) && r.Name.IsName() &&
           r.Name.Name == name;
}

pe::Resource RcData(const char16_t* name, std::vector<uint8_t> data) {
    pe::Resource r;
    r.Type = pe::ResourceKey::Number(pe::RtRcData);
    r.Name = pe::ResourceKey::Named(name);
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
                     [](const pe::Resource& r) { return IsRcData(r, IdentityResource); }))
        throw EStubRefused("has no IDENTITY resource: it is not an updater stub");
    // A made updater as the stub would keep its icon but none of its names.
    if (std::any_of(resources.begin(), resources.end(),
                    [](const pe::Resource& r) { return IsRcData(r, PayloadResource); }))
        throw EStubRefused("is an updater, not the stub; use --print-project --from it to "
                           "start from what it carries");
    return image;
}

std::vector<uint8_t> MakeUpdater(const pe::Image& stub, UpdaterParts parts) {
    std::vector<pe::Resource> resources;
    for (const pe::Resource& r : stub.Resources()) {
        const bool written = IsRcData(r, PayloadResource) || IsRcData(r, CheckResource) ||
                             IsRcData(r, IdentityResource) ||
                             r.Type == pe::ResourceKey::Number(pe::RtVersion);
        const bool icon = r.Type == pe::ResourceKey::Number(pe::RtIcon) ||
                          r.Type == pe::ResourceKey::Number(pe::RtGroupIcon);
        if (!written && !(icon && parts.Icon)) resources.push_back(r);
    }
    resources.push_back(RcData(PayloadResource, std::move(parts.Payload)));
    resources.push_back(RcData(CheckResource, std::move(parts.Check)));
    resources.push_back(RcData(IdentityResource, std::move(parts.Identity)));
    resources.push_back(pe::VersionResource(parts.Version));
    if (parts.Icon)
        for (pe::Resource& r : pe::IconResources(*parts.Icon))
            resources.push_back(std::move(r));
    return stub.WithResources(resources);
}
