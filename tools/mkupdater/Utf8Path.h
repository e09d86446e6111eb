// File names are UTF-8 on every system; a path made from a plain string
// would be read in the ANSI code page on Windows.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path PathOf(const std::string& name) {
    return std::u8string(name.begin(), name.end());
}

inline std::string NameOf(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}
