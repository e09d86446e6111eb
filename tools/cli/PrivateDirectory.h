// A directory only this user can enter (mode 0700, made by mkdtemp under
// TMPDIR or /tmp), for files no one else may read: a password handed to
// another program. Everything in it is removed with it, by the destructor or
// by an interrupt (InterruptCleanup.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

class PrivateDirectory {
public:
    // Raises Failure when the directory cannot be made.
    explicit PrivateDirectory(const std::string& prefix);
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    ~PrivateDirectory();

    // The path of `leaf` in the directory, removed with it whoever writes it.
    std::string Reserve(const std::string& leaf);
    // Writes `bytes` to a new file `leaf` of mode 0600 and returns its path;
    // raises Failure.
    std::string Write(const std::string& leaf, const std::vector<uint8_t>& bytes);
    // Removes the file `leaf` now.
    void Remove(const std::string& leaf);

private:
    std::string Path_;
    std::vector<std::pair<std::string, int>> Files_; // path and signal slot
    int Slot_ = -1;
};

} // namespace cli
