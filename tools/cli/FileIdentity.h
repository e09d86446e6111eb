// Which file a name stands for, so that two names for one file (a hard link,
// a symbolic link, "./a" and "a") are told apart from two files.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace cli {

// An existing file is its device and inode, with an empty Leaf. A name that
// does not exist yet is its directory's device and inode and its last
// component, so two spellings of one new name agree too.
struct FileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Leaf;

    bool operator==(const FileId&) const = default;
};

inline FileId IdOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, {}};
}

// "is a symbolic link", "is a directory", ... for messages about a file that
// is not a regular one.
const char* KindOf(mode_t mode);

// The directory part of `path` ("." when it has none) and its last component.
std::string DirectoryOf(const std::string& path);
std::string LeafOf(const std::string& path);

// The file `path` names, following symbolic links; a missing file by its
// directory and leaf; nullopt when not even the directory can be examined.
std::optional<FileId> IdOfName(const std::string& path);

} // namespace cli
