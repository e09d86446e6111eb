#include "tools/cli/InputFile.h"

#include "tools/cli/Failure.h"
#include "tools/cli/PosixFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace cli {

class InputFile::Source {
public:
    Source(int fd, bool owned) : Fd(fd), Owned(owned) {}
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() {
        if (Owned) ::close(Fd);
    }

    const int Fd;
    const bool Owned;
};

InputFile::InputFile(const std::string& operand, bool refuseTerminal) : Name_(InputName(operand)) {
    if (operand == "-") {
        Source_ = std::make_unique<Source>(STDIN_FILENO, false);
        if (refuseTerminal && ::isatty(STDIN_FILENO) == 1)
            throw Failure{Name_, "is a terminal; name a file, or redirect one into " + ProgramName};
    } else {
        // Non-blocking, so that naming a FIFO is refused rather than waiting
        // for a writer; only a regular file is read, and reads of one do not
        // block anyway.
        const int fd = ::open(operand.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) throw Failure{Name_, "cannot open: " + SystemReason(errno)};
        Source_ = std::make_unique<Source>(fd, true);
    }
    struct stat st {};
    if (::fstat(Source_->Fd, &st) != 0)
        throw Failure{Name_, "cannot examine: " + SystemReason(errno)};
    if (S_ISREG(st.st_mode)) {
        Id_ = IdOf(st);
        if (operand != "-") KnownSize_ = static_cast<uint64_t>(st.st_size);
    } else if (operand != "-") {
        throw Failure{Name_,
                      std::string(KindOf(st.st_mode)) + "; only a regular file or - is read"};
    }
}

InputFile::~InputFile() = default;

size_t InputFile::ReadSome(uint8_t* buffer, size_t count) {
    for (;;) {
        const ssize_t got = ::read(Source_->Fd, buffer, count);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) throw Failure{Name_, "read error: " + SystemReason(errno)};
    }
}

} // namespace cli
