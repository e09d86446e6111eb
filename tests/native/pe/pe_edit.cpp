// pe_edit: the library's writer on the command line, for the tests that check
// its output with other readers (pefile) and run it under Wine.
//
//   pe_edit IN OUT [EDIT...]
//     --set TYPE NAME LANGUAGE FILE   add or replace a resource with FILE's bytes
//     --remove TYPE NAME              drop every language of a resource
//     --version A.B.C.D COMPANY DESCRIPTION PRODUCT COPYRIGHT
//                                     replace the version block
//     --icon FILE.ico                 replace the icons and the icon group 1
//
// TYPE and NAME are "#N" for a number, otherwise a name (UTF-8). With no edit
// the resources are written back as they were read. Exit code 0, or 1 with a
// message.
#include "tools/pe/PeImage.h"
#include "tools/pe/Utf16.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pe::EPeError(path + ": cannot open");
    return {std::istreambuf_iterator<char>(in), {}};
}

pe::ResourceKey Key(const std::string& text) {
    if (text.size() > 1 && text[0] == '#')
        return pe::ResourceKey::Number(static_cast<uint16_t>(std::stoul(text.substr(1))));
    return pe::ResourceKey::Named(pe::Utf16FromUtf8(text));
}

uint16_t Number(const std::string& text) {
    return static_cast<uint16_t>(std::stoul(text, nullptr, 0));
}

void Remove(std::vector<pe::Resource>& resources, const pe::ResourceKey& type,
            const pe::ResourceKey* name) {
    std::erase_if(resources, [&](const pe::Resource& r) {
        return r.Type == type && (!name || r.Name == *name);
    });
}

int Run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pe_edit IN OUT [EDIT...]\n");
        return 2;
    }
    const pe::Image image(ReadFile(argv[1]));
    std::vector<pe::Resource> resources = image.Resources();
    for (int i = 3; i < argc; ++i) {
        const std::string edit = argv[i];
        auto operand = [&](int k) -> std::string {
            if (i + k >= argc) throw pe::EPeError(edit + ": missing operand");
            return argv[i + k];
        };
        if (edit == "--set") {
            pe::Resource r{Key(operand(1)), Key(operand(2)), Number(operand(3)), 0,
                           ReadFile(operand(4))};
            std::erase_if(resources, [&](const pe::Resource& old) {
                return old.Type == r.Type && old.Name == r.Name && old.Language == r.Language;
            });
            resources.push_back(std::move(r));
            i += 4;
        } else if (edit == "--remove") {
            const pe::ResourceKey name = Key(operand(2));
            Remove(resources, Key(operand(1)), &name);
            i += 2;
        } else if (edit == "--version") {
            pe::VersionInfo info;
            const std::string version = operand(1);
            if (std::sscanf(version.c_str(), "%hu.%hu.%hu.%hu", &info.FileVersion[0],
                            &info.FileVersion[1], &info.FileVersion[2],
                            &info.FileVersion[3]) != 4)
                throw pe::EPeError(version + ": not A.B.C.D");
            info.ProductVersion = info.FileVersion;
            info.Language = 0x0411;
            info.CodePage = 932;
            info.Strings = {{"CompanyName", operand(2)},
                            {"FileDescription", operand(3)},
                            {"FileVersion", version},
                            {"InternalName", "probe"}};
            if (!std::string(operand(5)).empty())
                info.Strings.emplace_back("LegalCopyright", operand(5));
            info.Strings.emplace_back("OriginalFilename", "probe.exe");
            info.Strings.emplace_back("ProductName", operand(4));
            info.Strings.emplace_back("ProductVersion", version);
            Remove(resources, pe::ResourceKey::Number(pe::RtVersion), nullptr);
            resources.push_back(pe::VersionResource(info, 0x0411));
            i += 5;
        } else if (edit == "--icon") {
            Remove(resources, pe::ResourceKey::Number(pe::RtIcon), nullptr);
            Remove(resources, pe::ResourceKey::Number(pe::RtGroupIcon), nullptr);
            for (auto& r : pe::IconResources(ReadFile(operand(1)), pe::ResourceKey::Number(1), 1,
                                              0x0411))
                resources.push_back(std::move(r));
            i += 1;
        } else {
            throw pe::EPeError(edit + ": unknown edit");
        }
    }
    const std::vector<uint8_t> out = image.WithResources(resources);
    std::ofstream file(argv[2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) throw pe::EPeError(std::string(argv[2]) + ": cannot write");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pe_edit: %s\n", e.what());
        return 1;
    }
}
