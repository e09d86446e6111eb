/*
 * Holds the move assignment of the owning file handle, and the words for each kind of file,
 * phrased to follow a file's name in a message.
 */
#include "tools/cli/FileSystem.h"

namespace cli::sys {

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
    // Assigning a file to itself would otherwise close it.
    if (this != &other) {
        Close();
        File_ = other.Release();
    }
    return *this;
}

const char* KindText(Kind kind) {
    switch (kind) {
    case Kind::Missing:
        return "does not exist";
    case Kind::Regular:
        return "is a regular file";
    case Kind::Directory:
        return "is a directory";
    case Kind::SymbolicLink:
        return "is a symbolic link";
    case Kind::ReparsePoint:
        return "is a symbolic link or junction";
    case Kind::Pipe:
        return "is a pipe";
    case Kind::CharacterDevice:
        return "is a character device";
    case Kind::BlockDevice:
        return "is a block device";
    case Kind::Fifo:
        return "is a FIFO";
    case Kind::Socket:
        return "is a socket";
    case Kind::Other:
        // Leaves the switch for the general wording, which a value outside the list would get too.
        break;
    }
    return "is not a regular file";
}

} // namespace cli::sys
