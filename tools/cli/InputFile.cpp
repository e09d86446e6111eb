#include "tools/cli/InputFile.h"

#include "tools/cli/Failure.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

InputFile::InputFile(const std::string& operand, bool refuseTerminal) : Name_(InputName(operand)) {
    if (operand == "-") {
        Fd_ = STDIN_FILENO;
        if (refuseTerminal && ::isatty(Fd_) == 1)
            throw Failure{Name_, "is a terminal; name a file, or redirect one into " + ProgramName};
    } else {
        // Non-blocking, so that naming a FIFO is refused rather than waiting
        // for a writer; only a regular file is read, and reads of one do not
        // block anyway.
        Fd_ = ::open(operand.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (Fd_ < 0) throw Failure{Name_, "cannot open: " + SystemReason(errno)};
        Owned_ = true;
    }
    // The destructor does not run for a constructor that raises.
    const auto refuse = [&](const std::string& reason) {
        if (Owned_) ::close(Fd_);
        return Failure{Name_, reason};
    };
    struct stat st {};
    if (::fstat(Fd_, &st) != 0) throw refuse("cannot examine: " + SystemReason(errno));
    if (S_ISREG(st.st_mode)) {
        Id_ = IdOf(st);
        if (operand != "-") KnownSize_ = static_cast<uint64_t>(st.st_size);
    } else if (operand != "-") {
        throw refuse(std::string(KindOf(st.st_mode)) + "; only a regular file or - is read");
    }
}

InputFile::~InputFile() {
    if (Owned_) ::close(Fd_);
}

const std::vector<uint8_t>& InputFile::Bytes(uint64_t limit) {
    if (Bytes_) return *Bytes_;
    const auto tooLarge = [&] {
        return Failure{Name_, "more than " + std::to_string(limit) + " bytes"};
    };
    if (KnownSize_ && *KnownSize_ > limit) throw tooLarge();
    std::vector<uint8_t> bytes;
    // Read to the end rather than to the known size: the file may have
    // changed since it was examined, and a stream has no size.
    size_t have = 0;
    size_t piece = KnownSize_ ? static_cast<size_t>(*KnownSize_) + 1 : size_t{1} << 16;
    for (;;) {
        if (have == bytes.size()) bytes.resize(have + piece);
        const size_t want = std::min(bytes.size() - have, size_t{1} << 30);
        const ssize_t got = ::read(Fd_, bytes.data() + have, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Failure{Name_, "read error: " + SystemReason(errno)};
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
        if (have > limit) throw tooLarge();
        piece = std::max<size_t>(piece, have);
    }
    bytes.resize(have);
    Bytes_ = std::move(bytes);
    return *Bytes_;
}

} // namespace cli
