// Files and directories for every Windows test program, through the plain
// Win32 calls (never the class library under test): the end-to-end driver
// and the Windows unit tests (tests/win32/TestFiles.h) share this one copy.
// Every function reports failure by its result, so it serves programs with
// and without GoogleTest.
//
// Paths are 8-bit strings in the ANSI code page (932 for this project).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace testfiles {

inline bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool DirectoryExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates the directory and its missing parents; true when it exists after.
inline bool MakeDirectories(const std::string& path) {
    if (path.empty() || DirectoryExists(path)) return true;
    // Walk back by whole characters: a trailing byte 0x5C may belong to a
    // double-byte character (ソ is 0x83 0x5C) and is then no separator.
    std::size_t lastSeparator = std::string::npos;
    for (const char* p = path.c_str(); *p != '\0'; p = CharNextA(p))
        if (*p == '\\' && p[1] != '\0') lastSeparator = static_cast<std::size_t>(p - path.c_str());
    if (lastSeparator != std::string::npos && lastSeparator > 2)
        MakeDirectories(path.substr(0, lastSeparator));
    CreateDirectoryA(path.c_str(), nullptr);
    return DirectoryExists(path);
}

// Names of the entries of the directory `path` (without a final
// separator), without "." and "..", sorted; empty when it cannot be listed.
inline std::vector<std::string> ListDirectory(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry{};
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a directory tree, read-only files included; true when it is gone
// after.
inline bool RemoveTree(const std::string& path) {
    for (const std::string& name : ListDirectory(path)) {
        const std::string child = path + "\\" + name;
        if (DirectoryExists(child)) {
            RemoveTree(child);
        } else {
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(child.c_str());
        }
    }
    RemoveDirectoryA(path.c_str());
    return !DirectoryExists(path);
}

// The whole file into `bytes` (left unchanged on failure); false when it
// cannot be read. Opened sharing everything, so that it also reads a file
// the caller or the program under test holds open.
template <class TBytes> bool ReadFileBytes(const std::string& path, TBytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool read = GetFileSizeEx(file, &size) != 0;
    TBytes content(read ? static_cast<std::size_t>(size.QuadPart) : 0, 0);
    DWORD got = 0;
    if (read && !content.empty())
        read = ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr) &&
               got == content.size();
    CloseHandle(file);
    if (read) bytes = std::move(content);
    return read;
}

// Creates or truncates the file and writes `bytes`; false on failure.
template <class TBytes> bool WriteFileBytes(const std::string& path, const TBytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        bytes.empty() ||
        (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size());
    CloseHandle(file);
    return ok;
}

} // namespace testfiles
