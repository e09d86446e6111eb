#include "tools/cli/FileIdentity.h"
#include "tools/cli/PosixFiles.h"

namespace cli {

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<FileId> IdOfName(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return IdOf(st);
    if (::stat(DirectoryOf(path).c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), LeafOf(path)};
}

} // namespace cli
