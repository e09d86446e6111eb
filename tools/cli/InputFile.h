// An input operand: a regular file, or standard input for "-". Every failure
// raises Failure naming the input ("stdin" for "-").
#pragma once

#include "tools/cli/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

private:
    // The open file or standard input: a descriptor on POSIX, a handle on
    // Windows, closed with the InputFile when it was opened by name.
    class Source;

    std::string Name_;
    std::unique_ptr<Source> Source_;
    std::optional<FileId> Id_;
    std::optional<uint64_t> KnownSize_;
    std::optional<std::vector<uint8_t>> Bytes_;

    // Up to `count` bytes into `buffer`; 0 only at the end. A read error
    // raises Failure "read error: <reason>".
    size_t ReadSome(uint8_t* buffer, size_t count);
};

} // namespace cli
