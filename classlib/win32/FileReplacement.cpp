#include "FileReplacement.h"

#include "Exceptions.h"
#include "FileAttributes.h"

#include <string>

namespace {

// Appended to the whole target path, so the new file lands in the target's
// own directory (no path is split, which multi-byte names would make
// delicate) and the rename stays within one volume.
constexpr char NewFileSuffix[] = ".~upd";
constexpr int NewFileAttempts = 100;

} // namespace

TFileReplacement::TFileReplacement(const AnsiString& targetPath) : TargetPath_(targetPath) {
    const DWORD attributes = GetFileAttributesA(targetPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Anything but "no such file" (a missing directory, a bad name, no
        // access to the directory) is a path fmCreate could not create.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) throw EFCreateError(targetPath);
    } else {
        if (RefusesOverwrite(attributes)) throw EFCreateError(targetPath);
        TargetLock_.Reset(CreateFileA(targetPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!TargetLock_) throw EFCreateError(targetPath);
    }

    for (int attempt = 0; attempt < NewFileAttempts && !NewFile_; ++attempt) {
        NewPath_ = targetPath + NewFileSuffix + (attempt ? std::to_string(attempt) : "");
        NewFile_.Reset(CreateFileA(NewPath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!NewFile_ && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!NewFile_) {
        NewPath_.clear();
        throw EFCreateError(targetPath);
    }
}

TFileReplacement::~TFileReplacement() {
    NewFile_.Close();
    if (!Committed_ && !NewPath_.empty()) DeleteFileA(NewPath_.c_str());
}

void TFileReplacement::Commit() {
    if (!FlushFileBuffers(NewFile_.Get())) throw EWriteError();
    NewFile_.Close();
    TargetLock_.Close();
    if (!MoveFileExA(NewPath_.c_str(), TargetPath_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EFCreateError(TargetPath_);
    Committed_ = true;
}

int32_t TFileReplacement::THandleStream::Read(void* buffer, int32_t count) {
    return ReadHandle(Handle_.Get(), buffer, count);
}

int32_t TFileReplacement::THandleStream::Write(const void* buffer, int32_t count) {
    return WriteHandle(Handle_.Get(), buffer, count);
}

int64_t TFileReplacement::THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    return SeekHandle(Handle_.Get(), offset, origin);
}
