#include "FileStream.h"

#include "Exceptions.h"
#include "win32/FileAttributes.h"
#include "win32/Handle.h"

namespace {
HANDLE Win32Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}
} // namespace

int32_t ReadHandle(HANDLE handle, void* buffer, int32_t count) {
    if (count <= 0) return 0;
    DWORD got = 0;
    if (!ReadFile(handle, buffer, static_cast<DWORD>(count), &got, nullptr)) return 0;
    return static_cast<int32_t>(got);
}

int32_t WriteHandle(HANDLE handle, const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    DWORD put = 0;
    if (!WriteFile(handle, buffer, static_cast<DWORD>(count), &put, nullptr)) return 0;
    return static_cast<int32_t>(put);
}

int64_t SeekHandle(HANDLE handle, int64_t offset, TSeekOrigin origin) {
    const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                         : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                            : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER at;
    if (!SetFilePointerEx(handle, distance, &at, method)) throw EReadError();
    return at.QuadPart;
}

TFileStream::TFileStream(const AnsiString& fileName, uint16_t mode) : FileName_(fileName) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (mode == fmCreate) {
        // Windows refuses to overwrite these; Wine run as root would not, so
        // the attributes are checked here rather than left to CreateFileA.
        if (RefusesOverwrite(GetFileAttributesA(fileName.c_str()))) throw EFCreateError(fileName);
        handle = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) throw EFCreateError(fileName);
    } else {
        handle = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(fileName);
    }
    Handle_ = reinterpret_cast<intptr_t>(handle);
}

TFileStream::~TFileStream() {
    CloseHandle(Win32Handle(Handle_));
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    return ReadHandle(Win32Handle(Handle_), buffer, count);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    return WriteHandle(Win32Handle(Handle_), buffer, count);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    return SeekHandle(Win32Handle(Handle_), offset, origin);
}

void TFileStream::FlushToDisk() {
    if (!FlushFileBuffers(Win32Handle(Handle_))) throw EWriteError();
}
