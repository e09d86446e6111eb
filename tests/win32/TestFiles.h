// Fixtures of the Windows tests, through the plain Win32 calls (never the
// class library under test): this program's resources, files and
// directories as GoogleTest checks them (over the shared tests/e2e/Files.h),
// and the way out of Wine to the host.
#pragma once

#include "tests/e2e/Files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testfiles {

using Bytes = std::vector<uint8_t>;

// An RCDATA resource of this test program's own module.
inline Bytes Resource(const char* name) {
    const HMODULE self = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(self, name, RT_RCDATA);
    HGLOBAL loaded = info ? LoadResource(self, info) : nullptr;
    if (!loaded) {
        ADD_FAILURE() << "no fixture resource " << name;
        return {};
    }
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    return Bytes(data, data + SizeofResource(self, info));
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    ASSERT_TRUE(WriteFileBytes(path, bytes)) << path;
}

// Empty when the file cannot be read; opened sharing everything, so that it
// also reads files the test holds open.
inline std::optional<Bytes> ReadBytes(const std::string& path) {
    Bytes bytes;
    if (!ReadFileBytes(path, bytes)) return std::nullopt;
    return bytes;
}

// The names in `dir` (which ends with a separator), sorted.
inline std::vector<std::string> DirectoryEntries(const std::string& dir) {
    return ListDirectory(dir.substr(0, dir.size() - 1));
}

// A fresh directory `name` under `root` (made if missing), with a separator.
inline std::string CaseDirectory(const std::string& root, const std::string& name) {
    CreateDirectoryA(root.c_str(), nullptr);
    const std::string dir = root + name + "\\";
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    return dir;
}

// The Unix path of a Windows one, in UTF-8, through Wine's own export; empty
// outside Wine.
inline std::string UnixPath(const std::string& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return {};
    wchar_t wide[MAX_PATH * 2];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2)) return {};
    char* unix = convert(wide);
    if (!unix) return {};
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Runs a POSIX shell script (UTF-8, quoting with single quotes) on the host under Wine, which
// starts a Unix program given by its path on Z: but lets it run detached, with no exit code. The
// script's last step makes the Windows file `done`, which is waited for; false when it does not
// appear within a minute.
inline bool RunUnixScript(const std::string& script, const std::string& done) {
    // Wine splits the command line by the Windows rules, where only double
    // quotes group: the script must quote with single ones.
    const std::string line = "/bin/sh -c \"" + script + " && : > '" + UnixPath(done) + "'\"";
    std::wstring wide(line.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, wide.data(),
                                           static_cast<int>(wide.size()));
    if (length <= 0) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    for (int i = 0; i < 6000; ++i) {
        if (GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(10);
    }
    return false;
}

} // namespace testfiles
