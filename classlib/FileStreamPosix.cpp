#include "classlib/FileStream.h"

#include "classlib/Exceptions.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// The descriptor TFileStream(fileName, mode) is made of; raises its errors.
int OpenFile(const AnsiString& fileName, uint16_t mode) {
    if (mode == fmCreate) {
        const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) throw EFCreateError(fileName);
        return fd;
    }
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(fileName);
    return fd;
}

} // namespace

TFileStream::TFileStream(const AnsiString& fileName, uint16_t mode)
    : TDescriptorStream(OpenFile(fileName, mode), true), FileName_(fileName) {}

void TFileStream::FlushToDisk() {
    if (::fsync(Descriptor()) != 0) throw EWriteError();
}
