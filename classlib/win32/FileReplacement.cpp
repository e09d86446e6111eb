#include "classlib/win32/FileReplacement.h"

#include "classlib/Exceptions.h"
#include "classlib/Mbcs.h"
#include "classlib/win32/FileAttributes.h"

#include <cstdint>
#include <cstring>

namespace {

// One throw for every failure to make the new file or to put it in place:
// each throw written out costs the code that makes and raises the exception.
[[noreturn]] void RaiseCreateError(const AnsiString& path) {
    throw EFCreateError(path);
}

// New files are named "~upd" and a hexadecimal count. The name must fit in
// the target's own (the new path is never longer than the target's), so a
// target name of fewer than six characters, with room for fewer than 273 such
// names, gets the prefix "~" alone; such
// names are too plain to tell from a game's own files, and only the long
// prefix marks a file as a leftover of ours that a later run may remove.
constexpr char NewFilePrefix[] = "~upd";
constexpr std::size_t NewFilePrefixLength = sizeof NewFilePrefix - 1;

// The index-th new file name, in the order they are tried: the prefix's first
// `prefixLength` characters, then the same with every hexadecimal count of
// one digit, then of two, and so on.
AnsiString NewFileName(uint64_t index, std::size_t prefixLength) {
    unsigned digits = 0;
    for (uint64_t names = 1; index >= names; names *= 16) {
        index -= names;
        ++digits;
    }
    AnsiString name(NewFilePrefix, prefixLength);
    name.resize(prefixLength + digits);
    for (unsigned i = digits; i > 0; --i, index /= 16) {
        const char digit = static_cast<char>(index % 16);
        name[prefixLength + i - 1] = static_cast<char>(digit < 10 ? '0' + digit : 'a' - 10 + digit);
    }
    return name;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Matches what NewFileName gives with the whole prefix, in either case, as
// the file system does.
bool IsNewFileName(const char* name) {
    for (std::size_t i = 0; i < NewFilePrefixLength; ++i, ++name)
        if ((*name | 0x20) != (NewFilePrefix[i] | 0x20)) return false;
    for (; *name; ++name)
        if (!IsHexDigit(*name)) return false;
    return true;
}

// Earlier versions named the new file after the target: its name, this
// suffix and, from the second on, a decimal count.
constexpr char OldNewFileSuffix[] = ".~upd";

bool IsOldNewFileName(const char* name, const AnsiString& targetName) {
    const AnsiString prefix = targetName + OldNewFileSuffix;
    // strlen and memcmp rather than strncmp: the stub imports them already.
    if (std::strlen(name) < prefix.size() || std::memcmp(name, prefix.c_str(), prefix.size()) != 0)
        return false;
    for (name += prefix.size(); *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

constexpr DWORD NotRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

bool MarkForDeletion(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The path the system resolves an open handle to, links and all; empty when
// it cannot say.
AnsiString FinalPath(HANDLE handle) {
    char path[2 * MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path, VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof path) return AnsiString();
    return AnsiString(path, length);
}

// The leftovers of one directory, deleted through handles that are the
// entries themselves, never what a link points to. Opening with
// FILE_FLAG_OPEN_REPARSE_POINT gives the link itself on Windows; Wine shows
// a link to a file as a plain file and opens its target, which only the
// handle's final path reveals, so an entry is deleted only when that path is
// the directory's own followed by the entry's name.
class TLeftoverRemoval {
public:
    explicit TLeftoverRemoval(const AnsiString& directory) : Directory_(directory) {
        const THandle opened(
            CreateFileA(directory.empty() ? "." : directory.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (opened) FinalDirectory_ = FinalPath(opened.Get());
        if (!FinalDirectory_.empty() && !mbcs::EndsWithSingleByte(FinalDirectory_, '\\'))
            FinalDirectory_ += '\\';
    }

    using TIsOurs = bool (*)(const char* name, const AnsiString& targetName);

    // Deletes the regular files among the directory's entries that match
    // `pattern` and `isOurs`. Whatever cannot be deleted that way is left.
    // A function pointer and out of line, not a template inlined twice: the
    // stub is kept small.
    [[gnu::noinline]] void Remove(const AnsiString& pattern, TIsOurs isOurs,
                                  const AnsiString& targetName) const {
        if (FinalDirectory_.empty()) return;
        WIN32_FIND_DATAA found;
        const TFindHandle search(FindFirstFileA((Directory_ + pattern).c_str(), &found));
        if (!search) return;
        do {
            if (isOurs(found.cFileName, targetName) && !(found.dwFileAttributes & NotRegular))
                Delete(found.cFileName);
        } while (FindNextFileA(search.Get(), &found));
    }

private:
    void Delete(const AnsiString& name) const {
        const THandle entry(CreateFileA((Directory_ + name).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                        0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
        if (!entry) return;
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(entry.Get(), &info) ||
            (info.dwFileAttributes & NotRegular) ||
            FinalPath(entry.Get()) != FinalDirectory_ + name)
            return;
        MarkForDeletion(entry.Get(), true);
    }

    AnsiString Directory_;
    // The directory's final path with a separator at the end; empty when it
    // cannot be had, and then nothing is removed.
    AnsiString FinalDirectory_;
};

// CreateFileA's CREATE_NEW failed on `path` because something holds the name
// (not because the directory refuses new files, which every name would meet).
bool NameIsTaken(const AnsiString& path, DWORD error) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return true;
    // A file marked for deletion, or one opened without sharing.
    return (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
           GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TFileReplacement::TFileReplacement(const AnsiString& targetPath) : TargetPath_(targetPath) {
    const DWORD attributes = GetFileAttributesA(targetPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Anything but "no such file" (a missing directory, a bad name, no
        // access to the directory) is a path that could not be created.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) RaiseCreateError(targetPath);
    } else {
        if (RefusesOverwrite(attributes)) RaiseCreateError(targetPath);
        TargetLock_.Reset(CreateFileA(targetPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!TargetLock_) RaiseCreateError(targetPath);
    }

    const AnsiString directory = targetPath.substr(0, mbcs::DirectoryLength(targetPath));
    const AnsiString targetName = targetPath.substr(directory.size());
    const std::size_t longestName = mbcs::CharCount(targetName);
    const TLeftoverRemoval leftovers(directory);
    leftovers.Remove(
        AnsiString(NewFilePrefix) + '*',
        [](const char* name, const AnsiString&) { return IsNewFileName(name); }, targetName);
    leftovers.Remove(targetName + OldNewFileSuffix + '*', IsOldNewFileName, targetName);

    const std::size_t prefixLength =
        longestName < NewFilePrefixLength + 2 ? 1 : NewFilePrefixLength;
    for (uint64_t index = 0;; ++index) {
        const AnsiString name = NewFileName(index, prefixLength);
        if (name.size() > longestName) RaiseCreateError(targetPath);
        NewPath_ = directory + name;
        NewFile_.Handle().Reset(CreateFileA(NewPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                            0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
        if (NewFile_.Handle()) break;
        if (!NameIsTaken(NewPath_, GetLastError())) RaiseCreateError(targetPath);
    }
    // Where the file system cannot mark it, the new file is deleted by name
    // on failure, as a process that is killed cannot do.
    DeleteByName_ = !MarkForDeletion(NewFile_.Handle().Get(), true);
}

TFileReplacement::~TFileReplacement() {
    NewFile_.Handle().Reset();
    if (DeleteByName_) DeleteFileA(NewPath_.c_str());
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
    if (!MoveFileExA(NewPath_.c_str(), TargetPath_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseCreateError(TargetPath_);
    DeleteByName_ = false;
}
