// An input operand: a regular file, or standard input for "-". Every failure
// raises Failure naming the input ("stdin" for "-").
#pragma once

#include "tools/cli/Failure.h"
#include "tools/cli/FileIdentity.h"
#include "tools/cli/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class InputFile {
public:
    // Opens the input now, so its identity is that of the file later read.
    // A name that is not a regular file is refused; standard input may be
    // anything but, with `refuseTerminal`, a terminal (a console on Windows).
    InputFile(const std::string& operand, bool refuseTerminal);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    const std::string& Name() const { return Name_; }
    // Set for a regular file, standard input redirected from one included.
    const std::optional<FileId>& Id() const { return Id_; }
    // The size of a regular file before it is read; nullopt for a stream.
    std::optional<uint64_t> KnownSize() const { return KnownSize_; }

    // The whole input, read on the first call. More than `limit` bytes raise
    // Failure "more than <limit> bytes"; a regular file's known size is
    // compared before anything is read.
    const std::vector<uint8_t>& Bytes(uint64_t limit);

    // The whole input as a view that lives as long as the InputFile: a
    // regular file (standard input redirected from one included) mapped,
    // which takes no memory of its size, anything else read as by Bytes. A
    // mapped file that another program shortens meanwhile ends the run with
    // a read error (WatchMapping).
    struct View {
        const uint8_t* Data;
        size_t Size;
    };
    View Contents(uint64_t limit);
    // Up to `count` bytes from the start of a regular file named by the
    // operand, read ahead of its contents and left in place for Contents or
    // Bytes: for a reader that refuses a file from its first bytes before it
    // maps or reads the rest. nullopt for standard input.
    std::optional<std::vector<uint8_t>> Head(size_t count);
    // Done with the first `count` bytes of Contents for now: a mapping's
    // pages of them may go (they are read again should they be needed).
    void ReleaseFront(uint64_t count);
    // Up to `count` bytes into `buffer`, for a reader that takes the input
    // as it comes instead of whole; 0 only at the end. A read error raises
    // Failure "read error: <reason>".
    size_t ReadSome(uint8_t* buffer, size_t count);

private:
    std::string Name_;
    sys::OwnedFile Owned_; // the file opened by name
    sys::Native Source_;   // it, or standard input
    std::optional<FileId> Id_;
    std::optional<uint64_t> KnownSize_;
    std::optional<uint64_t> RegularSize_; // a regular file's, stdin's too
    std::optional<std::vector<uint8_t>> Bytes_;
    std::optional<sys::Mapping> Mapped_;
    int Watch_ = -1; // the mapping's slot, should the file shrink under it

    Failure TooLarge(uint64_t limit) const;
};

} // namespace cli
