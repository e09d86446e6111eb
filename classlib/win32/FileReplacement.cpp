#include "classlib/win32/FileReplacement.h"

#include "classlib/Exceptions.h"
#include "classlib/ReplacementNames.h"
#include "classlib/win32/FileAttributes.h"
#include "classlib/win32/WideText.h"

#include <cstdint>
#include <string_view>

namespace {

using replacement::NewFilePrefix;
using replacement::OldNewFileSuffix;

// One throw for every failure to make the new file or to put it in place:
// each throw written out costs the code that makes and raises the exception.
[[noreturn]] void RaiseCreateError(const std::wstring& path) {
    throw CreateError(path);
}

// The ASCII name `name` in UTF-16.
std::wstring Ascii(const char* name) {
    std::wstring wide;
    for (; *name; ++name)
        wide += static_cast<wchar_t>(*name);
    return wide;
}

// The index-th new file name, in the order they are tried: the prefix alone,
// then with every hexadecimal count of one digit, then of two, and so on.
std::wstring NewFileName(uint64_t index) {
    unsigned digits = 0;
    for (uint64_t names = 1; index >= names; names *= 16) {
        index -= names;
        ++digits;
    }
    std::wstring name = Ascii(NewFilePrefix);
    const std::size_t prefixLength = name.size();
    name.resize(prefixLength + digits);
    for (unsigned i = digits; i > 0; --i, index /= 16) {
        const auto digit = static_cast<wchar_t>(index % 16);
        name[prefixLength + i - 1] = static_cast<wchar_t>(digit < 10 ? L'0' + digit : L'a' - 10 + digit);
    }
    return name;
}

bool IsHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

// Whether `name` starts with the ASCII `prefix` in either case, as the file
// system compares; `name` is moved past it.
bool SkipFolded(const wchar_t*& name, const char* prefix) {
    for (; *prefix; ++prefix, ++name)
        if (*name > 0x7F || (*name | 0x20) != (*prefix | 0x20)) return false;
    return true;
}

// Matches what NewFileName gives, in either case.
bool IsNewFileName(const wchar_t* name, const std::wstring&) {
    if (!SkipFolded(name, NewFilePrefix)) return false;
    for (; *name; ++name)
        if (!IsHexDigit(*name)) return false;
    return true;
}

bool IsOldNewFileName(const wchar_t* name, const std::wstring& targetName) {
    if (!std::wstring_view(name).starts_with(targetName)) return false;
    name += targetName.size();
    if (!SkipFolded(name, OldNewFileSuffix)) return false;
    for (; *name; ++name)
        if (*name < L'0' || *name > L'9') return false;
    return true;
}

constexpr DWORD NotRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

bool MarkForDeletion(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The form of `path` the file calls are given: the path itself while it is
// shorter than MAX_PATH, which the calls take as they always have; a longer
// one made full and given the "\\?\" prefix, with which the system takes
// paths of up to 32,767 characters. Paths in the device forms ("\\?\",
// "\\.\") are the caller's own and stay as they are.
std::wstring CallPath(const std::wstring& path) {
    if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))
        return path;
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

DWORD Attributes(const std::wstring& path) {
    return GetFileAttributesW(CallPath(path).c_str());
}

HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileW(CallPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// The path the system resolves an open handle to, links and all; empty when
// it cannot say.
std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                       static_cast<DWORD>(path.size()),
                                                       VOLUME_NAME_DOS);
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

// The leftovers of one directory, deleted through handles that are the
// entries themselves, never what a link points to. Opening with
// FILE_FLAG_OPEN_REPARSE_POINT gives the link itself on Windows; Wine shows
// a link to a file as a plain file and opens its target, which only the
// handle's final path reveals, so an entry is deleted only when that path is
// the directory's own followed by the entry's name.
class TLeftoverRemoval {
public:
    explicit TLeftoverRemoval(const std::wstring& directory) : Directory_(directory) {
        const THandle opened(Open(directory.empty() ? L"." : directory, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
        if (opened) FinalDirectory_ = FinalPath(opened.Get());
        if (!FinalDirectory_.empty() && FinalDirectory_.back() != L'\\') FinalDirectory_ += L'\\';
    }

    using TIsOurs = bool (*)(const wchar_t* name, const std::wstring& targetName);

    // Deletes the regular files among the directory's entries that match
    // `pattern` and `isOurs`. Whatever cannot be deleted that way is left.
    // A function pointer and out of line, not a template inlined twice: the
    // stub is kept small.
    [[gnu::noinline]] void Remove(const std::wstring& pattern, TIsOurs isOurs,
                                  const std::wstring& targetName) const {
        if (FinalDirectory_.empty()) return;
        WIN32_FIND_DATAW found;
        const TFindHandle search(FindFirstFileW(CallPath(Directory_ + pattern).c_str(), &found));
        if (!search) return;
        do {
            if (isOurs(found.cFileName, targetName) && !(found.dwFileAttributes & NotRegular))
                Delete(found.cFileName);
        } while (FindNextFileW(search.Get(), &found));
    }

private:
    void Delete(const std::wstring& name) const {
        const THandle entry(Open(Directory_ + name, DELETE | FILE_READ_ATTRIBUTES, 0,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
        if (!entry) return;
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(entry.Get(), &info) ||
            (info.dwFileAttributes & NotRegular) ||
            FinalPath(entry.Get()) != FinalDirectory_ + name)
            return;
        MarkForDeletion(entry.Get(), true);
    }

    std::wstring Directory_;
    // The directory's final path with a separator at the end; empty when it
    // cannot be had, and then nothing is removed.
    std::wstring FinalDirectory_;
};

// CreateFileW's CREATE_NEW failed on `path` because something holds the name
// (not because the directory refuses new files, which every name would meet).
bool NameIsTaken(const std::wstring& path, DWORD error) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return true;
    // A file marked for deletion, or one opened without sharing.
    return (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
           Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TFileReplacement::TFileReplacement(const std::wstring& targetPath) : TargetPath_(targetPath) {
    const DWORD attributes = Attributes(targetPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Anything but "no such file" (a missing directory, a bad name, no
        // access to the directory) is a path that could not be created.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) RaiseCreateError(targetPath);
    } else {
        if (RefusesOverwrite(attributes)) RaiseCreateError(targetPath);
        TargetLock_.Reset(Open(targetPath, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL));
        if (!TargetLock_) RaiseCreateError(targetPath);
    }

    const std::wstring directory = targetPath.substr(0, targetPath.find_last_of(L"\\/:") + 1);
    const std::wstring targetName = targetPath.substr(directory.size());
    const TLeftoverRemoval leftovers(directory);
    leftovers.Remove(Ascii(NewFilePrefix) + L'*', IsNewFileName, targetName);
    leftovers.Remove(targetName + Ascii(OldNewFileSuffix) + L'*', IsOldNewFileName, targetName);

    for (uint64_t index = 0;; ++index) {
        NewPath_ = directory + NewFileName(index);
        NewFile_.Handle().Reset(Open(NewPath_, GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
        if (NewFile_.Handle()) break;
        if (!NameIsTaken(NewPath_, GetLastError())) RaiseCreateError(targetPath);
    }
    // Where the file system cannot mark it, the new file is deleted by name
    // on failure, as a process that is killed cannot do.
    DeleteByName_ = !MarkForDeletion(NewFile_.Handle().Get(), true);
}

TFileReplacement::~TFileReplacement() {
    NewFile_.Handle().Reset();
    if (DeleteByName_) DeleteFileW(CallPath(NewPath_).c_str());
}

bool TFileReplacement::FlushWritten() {
    return FlushFileBuffers(NewFile_.Handle().Get()) != 0;
}

void TFileReplacement::Commit() {
    if (!FlushWritten()) throw EWriteError();
    if (!DeleteByName_) {
        if (!MarkForDeletion(NewFile_.Handle().Get(), false)) RaiseCreateError(TargetPath_);
        DeleteByName_ = true;
    }
    NewFile_.Handle().Reset();
    TargetLock_.Reset();
    if (!MoveFileExW(CallPath(NewPath_).c_str(), CallPath(TargetPath_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseCreateError(TargetPath_);
    DeleteByName_ = false;
}
