// A POSIX descriptor as a stream, for the host-side tools: standard input and
// output, and the files they open themselves (mkstemp's temporaries).
//
// Read and Write return short counts at the end of the input, when the medium
// is full, and on errors, which leave errno set; Seek raises EStreamError
// (EReadError) where the descriptor cannot seek (a pipe, a terminal).
#pragma once

#include "classlib/Streams.h"

class TDescriptorStream : public TStream {
public:
    // Closes `fd` in the destructor when `owned`.
    TDescriptorStream(int fd, bool owned) : Fd_(fd), Owned_(owned) {}
    TDescriptorStream(const TDescriptorStream&) = delete;
    TDescriptorStream& operator=(const TDescriptorStream&) = delete;
    ~TDescriptorStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    int Descriptor() const { return Fd_; }

private:
    int Fd_;
    bool Owned_;
};
