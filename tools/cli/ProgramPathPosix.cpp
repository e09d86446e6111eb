#include "tools/cli/ProgramPath.h"

#include "tools/cli/FileIdentity.h"

#include <climits>
#include <unistd.h>

namespace cli {

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return DirectoryOf(std::string(path, static_cast<size_t>(length)));
}

} // namespace cli
