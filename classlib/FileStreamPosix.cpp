#include "classlib/FileStream.h"

#include "classlib/Exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TFileStream::TFileStream(const AnsiString& fileName, uint16_t mode) : FileName_(fileName) {
    int fd = -1;
    if (mode == fmCreate) {
        fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) throw EFCreateError(fileName);
    } else {
        fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw EFOpenError(fileName);
    }
    Fd_ = fd;
}

TFileStream::~TFileStream() {
    ::close(Fd_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    ssize_t got;
    do
        got = ::read(Fd_, buffer, static_cast<size_t>(count));
    while (got < 0 && errno == EINTR);
    return got < 0 ? 0 : static_cast<int32_t>(got);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    ssize_t put;
    do
        put = ::write(Fd_, buffer, static_cast<size_t>(count));
    while (put < 0 && errno == EINTR);
    return put < 0 ? 0 : static_cast<int32_t>(put);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t at = ::lseek(Fd_, static_cast<off_t>(offset), whence);
    if (at < 0) throw EReadError();
    return static_cast<int64_t>(at);
}

void TFileStream::FlushToDisk() {
    if (::fsync(Fd_) != 0) throw EWriteError();
}
