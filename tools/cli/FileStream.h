// A stream over an open file the tools' file layer holds (not owned): an
// output's temporary, standard output. Writes are whole or fail; a failure
// leaves its reason in LastError, for the message, and makes WriteBuffer
// raise EWriteError.
#pragma once

#include "classlib/Streams.h"
#include "tools/cli/FileSystem.h"

#include <string>

namespace cli {

class FileStream : public TStream {
public:
    explicit FileStream(sys::Native file) : File_(file) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    // Why the last write or read failed; empty when none has.
    const std::string& LastError() const { return LastError_; }

private:
    sys::Native File_;
    std::string LastError_;
};

} // namespace cli
