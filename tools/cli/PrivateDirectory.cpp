#include "tools/cli/PrivateDirectory.h"

#include "tools/cli/Failure.h"
#include "tools/cli/FileSystem.h"
#include "tools/cli/InterruptCleanup.h"

namespace cli {

PrivateDirectory::PrivateDirectory(const std::string& prefix) {
    try {
        Path_ = sys::MakePrivateDirectory(prefix);
    } catch (const sys::SystemError& e) {
        throw Failure{prefix + "-*", "cannot make a private directory: " + e.Reason};
    }
    Slot_ = RegisterForRemoval(Path_);
}

PrivateDirectory::~PrivateDirectory() {
    for (const auto& [path, slot] : Files_) {
        sys::RemoveFile(path);
        Unregister(slot);
    }
    sys::RemoveEmptyDirectory(Path_);
    Unregister(Slot_);
}

std::string PrivateDirectory::Reserve(const std::string& leaf) {
    const std::string path = Path_ + sys::Separator + leaf;
    Files_.emplace_back(path, RegisterForRemoval(path));
    return path;
}

std::string PrivateDirectory::Write(const std::string& leaf, const std::vector<uint8_t>& bytes) {
    const std::string path = Reserve(leaf);
    try {
        sys::OwnedFile file = sys::CreatePrivateFile(path);
        try {
            sys::WriteAll(file.Get(), bytes.data(), bytes.size());
            file.CloseChecked();
        } catch (const sys::SystemError& e) {
            throw Failure{path, "write error: " + e.Reason};
        }
    } catch (const sys::SystemError& e) {
        throw Failure{path, "cannot create: " + e.Reason};
    }
    return path;
}

void PrivateDirectory::Remove(const std::string& leaf) {
    const std::string path = Path_ + sys::Separator + leaf;
    for (auto it = Files_.begin(); it != Files_.end(); ++it) {
        if (it->first != path) continue;
        sys::RemoveFile(path);
        Unregister(it->second);
        Files_.erase(it);
        return;
    }
}

} // namespace cli
