#include "tools/cli/PrivateDirectory.h"

#include "tools/cli/Failure.h"
#include "tools/cli/OutputFile.h"
#include "tools/cli/Win32Files.h"

#include "classlib/win32/Handle.h"

#include <algorithm>
#include <cstdio>
#include <sddl.h>

namespace cli {

namespace {

// Full access for the directory's owner alone, inherited by what is made in
// it; nothing inherited from the temporary directory above.
constexpr wchar_t OwnerOnly[] = L"D:P(A;OICI;FA;;;OW)";

std::string Suffix() {
    static uint32_t state = GetCurrentProcessId() * 2246822519u ^ GetTickCount();
    state = state * 1664525u + 1013904223u;
    char text[10];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(state));
    return text;
}

} // namespace

PrivateDirectory::PrivateDirectory(const std::string& prefix) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        throw Failure{"%TEMP%",
                      "cannot find the temporary directory: " + WindowsReason(GetLastError())};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(OwnerOnly, SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        throw Failure{"%TEMP%",
                      "cannot describe a private directory: " + WindowsReason(GetLastError())};
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const std::string base = Utf8(std::wstring(temp, length)) + prefix + "-";
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = base + Suffix();
        if (CreateDirectoryW(Wide(path).c_str(), &security)) {
            Path_ = std::move(path);
            error = ERROR_SUCCESS;
            break;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    LocalFree(descriptor);
    if (Path_.empty())
        throw Failure{base + "*", "cannot make a private directory: " + WindowsReason(error)};
    Slot_ = RemoveOnSignal(Path_);
}

PrivateDirectory::~PrivateDirectory() {
    for (const auto& [path, slot] : Files_) {
        DeleteFileW(Wide(path).c_str());
        ForgetOnSignal(slot);
    }
    RemoveDirectoryW(Wide(Path_).c_str());
    ForgetOnSignal(Slot_);
}

std::string PrivateDirectory::Reserve(const std::string& leaf) {
    const std::string path = Path_ + "\\" + leaf;
    Files_.emplace_back(path, RemoveOnSignal(path));
    return path;
}

std::string PrivateDirectory::Write(const std::string& leaf, const std::vector<uint8_t>& bytes) {
    const std::string path = Reserve(leaf);
    const THandle file(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw Failure{path, "cannot create: " + WindowsReason(GetLastError())};
    for (size_t at = 0; at < bytes.size();) {
        DWORD put = 0;
        const auto want = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, DWORD{1} << 20));
        if (!WriteFile(file.Get(), bytes.data() + at, want, &put, nullptr) || put == 0)
            throw Failure{path, "write error: " + WindowsReason(GetLastError())};
        at += put;
    }
    return path;
}

void PrivateDirectory::Remove(const std::string& leaf) {
    const std::string path = Path_ + "\\" + leaf;
    for (auto it = Files_.begin(); it != Files_.end(); ++it) {
        if (it->first != path) continue;
        DeleteFileW(Wide(path).c_str());
        ForgetOnSignal(it->second);
        Files_.erase(it);
        return;
    }
}

} // namespace cli
