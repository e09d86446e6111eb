#include "classlib/DescriptorStream.h"

#include "classlib/Exceptions.h"

#include <cerrno>
#include <unistd.h>

TDescriptorStream::~TDescriptorStream() {
    if (Owned_) ::close(Fd_);
}

int32_t TDescriptorStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    ssize_t got;
    do
        got = ::read(Fd_, buffer, static_cast<size_t>(count));
    while (got < 0 && errno == EINTR);
    return got < 0 ? 0 : static_cast<int32_t>(got);
}

int32_t TDescriptorStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    ssize_t put;
    do
        put = ::write(Fd_, buffer, static_cast<size_t>(count));
    while (put < 0 && errno == EINTR);
    return put < 0 ? 0 : static_cast<int32_t>(put);
}

int64_t TDescriptorStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t at = ::lseek(Fd_, static_cast<off_t>(offset), whence);
    if (at < 0) throw EReadError();
    return static_cast<int64_t>(at);
}
