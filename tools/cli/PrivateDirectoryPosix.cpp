#include "tools/cli/PrivateDirectory.h"

#include "tools/cli/Failure.h"
#include "tools/cli/OutputFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

PrivateDirectory::PrivateDirectory(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Failure{pattern, "cannot make a private directory: " + SystemReason(errno)};
    Path_ = pattern;
    Slot_ = RemoveOnSignal(Path_);
}

PrivateDirectory::~PrivateDirectory() {
    for (const auto& [path, slot] : Files_) {
        ::unlink(path.c_str());
        ForgetOnSignal(slot);
    }
    ::rmdir(Path_.c_str());
    ForgetOnSignal(Slot_);
}

std::string PrivateDirectory::Reserve(const std::string& leaf) {
    const std::string path = Path_ + "/" + leaf;
    Files_.emplace_back(path, RemoveOnSignal(path));
    return path;
}

std::string PrivateDirectory::Write(const std::string& leaf, const std::vector<uint8_t>& bytes) {
    const std::string path = Reserve(leaf);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw Failure{path, "cannot create: " + SystemReason(errno)};
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int error = errno;
            ::close(fd);
            throw Failure{path, "write error: " + SystemReason(error)};
        }
        at += static_cast<size_t>(put);
    }
    if (::close(fd) != 0) throw Failure{path, "write error: " + SystemReason(errno)};
    return path;
}

void PrivateDirectory::Remove(const std::string& leaf) {
    const std::string path = Path_ + "/" + leaf;
    for (auto it = Files_.begin(); it != Files_.end(); ++it) {
        if (it->first != path) continue;
        ::unlink(path.c_str());
        ForgetOnSignal(it->second);
        Files_.erase(it);
        return;
    }
}

} // namespace cli
