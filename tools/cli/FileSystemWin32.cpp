#include "tools/cli/FileSystem.h"

#include "tools/cli/Failure.h"
#include "tools/cli/InterruptCleanup.h"
#include "tools/cli/Win32Files.h"

#include "classlib/win32/Handle.h"

#include <algorithm>
#include <cstdio>
#include <sddl.h>

namespace cli::sys {

namespace {

[[noreturn]] void Raise(DWORD error) {
    throw SystemError{WindowsReason(error)};
}

[[noreturn]] void RaiseLast() {
    Raise(GetLastError());
}

// Eight hexadecimal digits that differ from run to run and from call to
// call; CREATE_NEW, not the name, is what keeps a planted file from being
// used.
std::string NameSuffix() {
    static uint32_t state = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    state = state * 1664525u + 1013904223u;
    char text[10];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(state));
    return text;
}

bool MarkForDeletion(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Full access for the directory's owner alone, inherited by what is made in
// it; nothing inherited from the temporary directory above.
constexpr wchar_t OwnerOnly[] = L"D:P(A;OICI;FA;;;OW)";

// A file mapping, which reports failure as null.
struct TSectionTraits : TNullEmptyTraits<HANDLE> {
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

} // namespace

const char Separator = '\\';

OwnedFile::OwnedFile() : File_(INVALID_HANDLE_VALUE) {}

OwnedFile::operator bool() const {
    return File_ != INVALID_HANDLE_VALUE && File_ != nullptr;
}

void OwnedFile::CloseChecked() {
    if (*this && !CloseHandle(Release())) RaiseLast();
}

void OwnedFile::Close() noexcept {
    if (*this) CloseHandle(Release());
}

Native OwnedFile::Release() {
    const Native file = File_;
    File_ = INVALID_HANDLE_VALUE;
    return file;
}

Kind KindOfName(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Kind::Missing;
        Raise(error);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::ReparsePoint;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Directory;
    return Kind::Regular;
}

Examined ExamineOpen(Native file) {
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return {Kind::Pipe, std::nullopt, 0};
    case FILE_TYPE_CHAR:
        return {Kind::CharacterDevice, std::nullopt, 0};
    default:
        return {Kind::Other, std::nullopt, 0};
    }
    Examined examined{Kind::Regular, IdOf(file), 0};
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) examined.Type = Kind::Directory;
        examined.Size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
        return examined;
    }
    // Wine tells nothing but the size of a handle it made from a descriptor
    // of the POSIX parent (a redirected standard input).
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) RaiseLast();
    examined.Size = static_cast<uint64_t>(size.QuadPart);
    return examined;
}

Native StandardInput() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

Native StandardOutput() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

bool IsTerminal(Native file) {
    DWORD mode = 0;
    return GetConsoleMode(file, &mode) != 0;
}

OwnedFile OpenToRead(const std::string& path) {
    // Backup semantics open a directory too, so that it is told apart from a
    // file that cannot be opened.
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseLast();
    return OwnedFile(file);
}

size_t ReadSome(Native file, uint8_t* buffer, size_t count) {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<size_t>(count, DWORD{1} << 30));
    if (ReadFile(file, buffer, want, &got, nullptr)) {
        // Wine ends a pipe read that a Ctrl-C interrupts as if the pipe had
        // ended, before the console handler that the same Ctrl-C starts has
        // run. Taken as the end, an input cut short would be committed over
        // the old output; this pause lets the handler end the process first.
        if (got == 0 && GetFileType(file) == FILE_TYPE_PIPE) Sleep(250);
        return got;
    }
    const DWORD error = GetLastError();
    // The writing end of a pipe closed: the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    Raise(error);
}

void WriteAll(Native file, const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count;) {
        DWORD put = 0;
        const auto want = static_cast<DWORD>(std::min<size_t>(count - at, DWORD{1} << 20));
        if (!WriteFile(file, bytes + at, want, &put, nullptr)) RaiseLast();
        if (put == 0) Raise(ERROR_WRITE_FAULT);
        at += put;
    }
}

int64_t Seek(Native file, int64_t offset, int whence) {
    LARGE_INTEGER distance, at;
    distance.QuadPart = offset;
    const DWORD method = whence == 0 ? FILE_BEGIN : whence == 1 ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(file, distance, &at, method)) RaiseLast();
    return at.QuadPart;
}

void Sync(Native file) {
    if (!FlushFileBuffers(file)) RaiseLast();
}

void Truncate(Native file, int64_t size) {
    Seek(file, size, 0);
    if (!SetEndOfFile(file)) RaiseLast();
}

Mapping MapToRead(Native file, uint64_t size) {
    if (size > SIZE_MAX) Raise(ERROR_NOT_ENOUGH_MEMORY);
    const TOwnedHandle<TSectionTraits> section(
        CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!section) RaiseLast();
    // The view keeps the section; its handle goes now.
    const void* view = MapViewOfFile(section.Get(), FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    if (!view) RaiseLast();
    return {static_cast<const uint8_t*>(view), size};
}

void Unmap(const Mapping& mapping) noexcept {
    if (mapping.Data) UnmapViewOfFile(mapping.Data);
}

void ReleaseFront(const Mapping& mapping, uint64_t count) noexcept {
    // Unlocking pages that are not locked takes them out of the working set.
    const uint64_t whole = std::min(count, mapping.Size) & ~uint64_t{0xFFF};
    if (whole > 0) VirtualUnlock(const_cast<uint8_t*>(mapping.Data), static_cast<SIZE_T>(whole));
}

Temporary CreateTemporary(const std::string& target) {
    // Beside the output, so that the move stays on its volume; short enough
    // for the longest name a directory allows.
    const std::string prefix = target.substr(0, target.size() - LeafOf(target).size()) + "." +
                               LeafOf(target).substr(0, 200) + "." + ProgramName + "-";
    for (int attempt = 0;; ++attempt) {
        std::string path = prefix + NameSuffix();
        // Shared for deletion only: the move opens it once more for that.
        OwnedFile file(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100) continue;
            Raise(error);
        }
        // Marked, the system removes it however the process ends.
        if (!MarkForDeletion(file.Get(), true)) {
            const DWORD error = GetLastError();
            file.Close();
            DeleteFileW(Wide(path).c_str());
            Raise(error);
        }
        return {std::move(file), std::move(path), true};
    }
}

Placing PutInPlace(Temporary& temp, const std::string& target, bool replace) {
    const std::wstring to = Wide(target);
    // Taking back the mark and the move are one step for an interrupt: the
    // temporary is never left unmarked under its own name.
    const HoldInterrupts hold;
    DWORD readOnly = INVALID_FILE_ATTRIBUTES;
    if (replace) {
        const DWORD attributes = GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            readOnly = attributes;
    }
    if (!MarkForDeletion(temp.File.Get(), false)) RaiseLast();
    // A forced replacement replaces a read-only file too, as rm -f does: the
    // move refuses one.
    if (readOnly != INVALID_FILE_ATTRIBUTES &&
        !SetFileAttributesW(to.c_str(), readOnly & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
        const DWORD error = GetLastError();
        MarkForDeletion(temp.File.Get(), true);
        Raise(error);
    }
    // Without replace, a file that appeared meanwhile makes the move fail
    // rather than be replaced.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(Wide(temp.Path).c_str(), to.c_str(), flags)) {
        const DWORD error = GetLastError();
        if (readOnly != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(to.c_str(), readOnly);
        if (!MarkForDeletion(temp.File.Get(), true)) temp.GoesWithFile = false;
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            return Placing::NameTaken;
        Raise(error);
    }
    temp.Path.clear();
    temp.GoesWithFile = false;
    return Placing::Placed;
}

void RemoveFile(const std::string& path) noexcept {
    DeleteFileW(Wide(path).c_str());
}

void RemoveEmptyDirectory(const std::string& path) noexcept {
    RemoveDirectoryW(Wide(path).c_str());
}

std::string MakePrivateDirectory(const std::string& prefix) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) RaiseLast();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(OwnerOnly, SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        RaiseLast();
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const std::string base = Utf8(std::wstring(temp, length)) + prefix + "-";
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = base + NameSuffix();
        if (CreateDirectoryW(Wide(path).c_str(), &security)) {
            LocalFree(descriptor);
            return path;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    LocalFree(descriptor);
    Raise(error);
}

OwnedFile CreatePrivateFile(const std::string& path) {
    // CREATE_NEW: never one planted; the directory's access list is its own.
    OwnedFile file(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) RaiseLast();
    return file;
}

} // namespace cli::sys
