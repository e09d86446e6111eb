#include "classlib/win32/HandleStream.h"

#include "classlib/Exceptions.h"

int32_t THandleStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    DWORD got = 0;
    if (!ReadFile(Handle_.Get(), buffer, static_cast<DWORD>(count), &got, nullptr)) return 0;
    return static_cast<int32_t>(got);
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    DWORD put = 0;
    if (!WriteFile(Handle_.Get(), buffer, static_cast<DWORD>(count), &put, nullptr)) return 0;
    return static_cast<int32_t>(put);
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                         : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                            : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER at;
    if (!SetFilePointerEx(Handle_.Get(), distance, &at, method)) throw EReadError();
    return at.QuadPart;
}
