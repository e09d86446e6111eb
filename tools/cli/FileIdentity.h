// Which file a name stands for, so that two names for one file (a hard link,
// a symbolic link, "./a" and "a", on Windows "A" and "a") are told apart from
// two files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// An existing file is its volume and its number there (device and inode on
// POSIX, volume serial number and file index on Windows), with an empty Leaf.
// A name that does not exist yet is its directory's volume and number and
// its last component (upper-cased on Windows, whose names ignore case), so two
// spellings of one new name agree too.
//
// The volume is unknown only where Wine cannot tell it: standard input or
// output redirected by the POSIX parent. Such an id is taken to be any file
// of its number, which can only make a run refuse where it need not.
struct FileId {
    std::optional<uint64_t> Volume;
    uint64_t Index = 0;
    std::string Leaf;

    bool operator==(const FileId& other) const {
        return Index == other.Index && Leaf == other.Leaf &&
               (!Volume || !other.Volume || *Volume == *other.Volume);
    }
};

// The directory part of `path` ("." when it has none) and its last component.
// On Windows both slashes separate, and a drive ("C:") is a directory part.
std::string DirectoryOf(const std::string& path);
std::string LeafOf(const std::string& path);

// The file `path` names, following symbolic links; a missing file by its
// directory and leaf; nullopt when not even the directory can be examined.
std::optional<FileId> IdOfName(const std::string& path);

} // namespace cli
