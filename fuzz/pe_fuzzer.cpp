// Any bytes as the stub handed to the maker's tool: the PE reader must either
// read them or raise EPeError, never touch memory outside the file (the
// sanitizers watch). An image it reads and can rewrite must read back with the
// same resources, and rewriting that again must give the same bytes. The
// readers of the version block and the icon group (mkupdater --show) take
// whatever such resources hold the same way.
#include "tools/pe/PeImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace {

// The writer sorts the directory; compare the two lists in one order.
std::vector<pe::Resource> Sorted(std::vector<pe::Resource> resources) {
    auto key = [](const pe::Resource& r) {
        return std::tie(r.Type.Name, r.Type.Id, r.Name.Name, r.Name.Id, r.Language);
    };
    std::sort(resources.begin(), resources.end(),
              [&](const pe::Resource& a, const pe::Resource& b) { return key(a) < key(b); });
    return resources;
}

bool Same(const pe::Resource& a, const pe::Resource& b) {
    return a.Type == b.Type && a.Name == b.Name && a.Language == b.Language &&
           a.CodePage == b.CodePage && a.Data == b.Data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> rewritten;
    std::vector<pe::Resource> resources;
    try {
        const pe::Image image(std::vector<uint8_t>(data, data + size));
        image.Signed();
        resources = image.Resources();
        for (const pe::Resource& r : resources) {
            try {
                if (r.Type == pe::ResourceKey::Number(pe::RtVersion)) pe::ReadVersionBlock(r.Data);
                if (r.Type == pe::ResourceKey::Number(pe::RtGroupIcon)) pe::ReadIconGroup(r.Data);
            } catch (const pe::EPeError&) {
            }
        }
        rewritten = image.WithResources(resources);
    } catch (const pe::EPeError&) {
        return 0;
    }
    // What the writer wrote, the reader must take without complaint.
    try {
        const pe::Image again(rewritten);
        const auto before = Sorted(resources), after = Sorted(again.Resources());
        if (!std::equal(before.begin(), before.end(), after.begin(), after.end(), Same))
            std::abort();
        if (again.WithResources(again.Resources()) != rewritten) std::abort();
    } catch (const pe::EPeError&) {
        std::abort();
    }
    return 0;
}
