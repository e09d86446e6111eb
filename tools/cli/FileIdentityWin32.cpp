#include "tools/cli/FileIdentity.h"
#include "tools/cli/Win32Files.h"

#include "classlib/win32/Handle.h"

#include <cstring>

namespace cli {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Where the last component of `path` starts: after the last slash, or after
// a drive ("C:name").
size_t LeafStart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) return slash + 1;
    return path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// Opens a file or a directory only to ask what it is.
THandle OpenToExamine(const std::wstring& path) {
    return THandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

} // namespace

std::string DirectoryOf(const std::string& path) {
    const size_t leaf = LeafStart(path);
    if (leaf == 0) return ".";
    // "C:" and "C:\" and "\" are directories as they stand; "d\x" is "d".
    if (leaf == 1 || (leaf == 3 && path[1] == ':') || !IsSeparator(path[leaf - 1]))
        return path.substr(0, leaf);
    return path.substr(0, leaf - 1);
}

std::string LeafOf(const std::string& path) {
    return path.substr(LeafStart(path));
}

std::optional<FileId> IdOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info))
        return FileId{info.dwVolumeSerialNumber,
                      (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      {}};
    // Wine gives no volume for a handle it made from a descriptor of the
    // POSIX parent (a redirected standard input), but does give the number.
    FILE_ID_INFO id;
    if (!GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) return std::nullopt;
    uint64_t index = 0;
    std::memcpy(&index, id.FileId.Identifier, sizeof index);
    return FileId{std::nullopt, index, {}};
}

std::optional<FileId> IdOfName(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (const THandle file = OpenToExamine(wide)) return IdOf(file.Get());
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return std::nullopt;

    // The full path spells the name as the system will when it creates the
    // file: "d\..\x", ".\x" and "x." all become "...\x".
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::nullopt;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return std::nullopt;
    full.resize(length);
    const size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::nullopt;
    std::wstring leaf = full.substr(slash + 1);
    const THandle directory = OpenToExamine(full.substr(0, slash + 1));
    if (!directory) return std::nullopt;
    auto id = IdOf(directory.Get());
    if (!id) return std::nullopt;
    // Upper case by the invariant rules, as the file system compares names.
    // kernel32's call, not user32's CharUpperBuffW: a console tool that loads
    // user32 is given a desktop, which under Wine starts explorer.exe beside
    // every run.
    std::wstring upper(leaf.size(), L'\0');
    if (!leaf.empty() &&
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, leaf.data(),
                      static_cast<int>(leaf.size()), upper.data(), static_cast<int>(upper.size()),
                      nullptr, nullptr, 0) != static_cast<int>(leaf.size()))
        return std::nullopt;
    id->Leaf = Utf8(upper);
    return id;
}

} // namespace cli
