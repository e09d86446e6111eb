#include "FileReplacement.h"

#include "Exceptions.h"
#include "FileAttributes.h"
#include "Mbcs.h"

#include <cstdint>

namespace {

constexpr char NewFilePrefix = '~';

// The index-th new file name, in the order they are tried: "~", then every
// hexadecimal count of one digit, then of two, and so on.
AnsiString NewFileName(uint64_t index) {
    unsigned digits = 0;
    for (uint64_t names = 1; index >= names; names *= 16) {
        index -= names;
        ++digits;
    }
    AnsiString name(1 + digits, NewFilePrefix);
    for (unsigned i = digits; i > 0; --i, index /= 16)
        name[i] = "0123456789abcdef"[index % 16];
    return name;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Matches what NewFileName gives, in either case, as the file system does.
bool IsNewFileName(const char* name) {
    if (*name != NewFilePrefix) return false;
    while (*++name)
        if (!IsHexDigit(*name)) return false;
    return true;
}

constexpr DWORD NotRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

bool MarkForDeletion(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Deletes the leftover `path` through a handle that is itself the entry, not
// what a link points to, and only when that entry is still a regular file.
// Whatever cannot be deleted that way is left as it is.
void DeleteLeftover(const AnsiString& path) {
    const THandle entry(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!entry) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(entry.Get(), &info) || (info.dwFileAttributes & NotRegular))
        return;
    MarkForDeletion(entry.Get(), true);
}

void RemoveLeftovers(const AnsiString& directory) {
    WIN32_FIND_DATAA found;
    const AnsiString pattern = directory + NewFilePrefix + '*';
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (IsNewFileName(found.cFileName) && !(found.dwFileAttributes & NotRegular))
            DeleteLeftover(directory + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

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
        if (GetLastError() != ERROR_FILE_NOT_FOUND) throw EFCreateError(targetPath);
    } else {
        if (RefusesOverwrite(attributes)) throw EFCreateError(targetPath);
        TargetLock_.Reset(CreateFileA(targetPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!TargetLock_) throw EFCreateError(targetPath);
    }

    const AnsiString directory = targetPath.substr(0, mbcs::DirectoryLength(targetPath));
    const std::size_t longestName = mbcs::CharCount(targetPath.substr(directory.size()));
    RemoveLeftovers(directory);

    for (uint64_t index = 0;; ++index) {
        const AnsiString name = NewFileName(index);
        if (name.size() > longestName) throw EFCreateError(targetPath);
        NewPath_ = directory + name;
        NewFile_.Handle().Reset(CreateFileA(NewPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                            0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
        if (NewFile_.Handle()) break;
        if (!NameIsTaken(NewPath_, GetLastError())) throw EFCreateError(targetPath);
    }
    // Where the file system cannot mark it, the new file is deleted by name
    // on failure, as a process that is killed cannot do.
    DeleteByName_ = !MarkForDeletion(NewFile_.Handle().Get(), true);
}

TFileReplacement::~TFileReplacement() {
    NewFile_.Handle().Reset();
    if (DeleteByName_) DeleteFileA(NewPath_.c_str());
}

void TFileReplacement::Commit() {
    if (!FlushFileBuffers(NewFile_.Handle().Get())) throw EWriteError();
    if (!DeleteByName_) {
        if (!MarkForDeletion(NewFile_.Handle().Get(), false)) throw EFCreateError(TargetPath_);
        DeleteByName_ = true;
    }
    NewFile_.Handle().Reset();
    TargetLock_.Reset();
    if (!MoveFileExA(NewPath_.c_str(), TargetPath_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EFCreateError(TargetPath_);
    DeleteByName_ = false;
}
