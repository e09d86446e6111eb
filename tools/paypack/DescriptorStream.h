// A POSIX descriptor as a stream: standard input and output, and files this
// program opens with flags TFileStream does not offer (mkstemp's O_EXCL).
//
// Read and Write return short counts at the end of the input, when the medium
// is full, and on errors, which leave errno set; Seek raises EStreamError
// where the descriptor cannot seek (a pipe, a terminal).
#pragma once

#include "classlib/Streams.h"

namespace paypack {

class DescriptorStream : public TStream {
public:
    // Closes `fd` in the destructor when `owned`.
    DescriptorStream(int fd, bool owned) : Fd_(fd), Owned_(owned) {}
    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;
    ~DescriptorStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    int Descriptor() const { return Fd_; }

private:
    int Fd_;
    bool Owned_;
};

} // namespace paypack
