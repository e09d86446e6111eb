// What the POSIX half of the file layer shares: a file's identity from its
// status, and the words for a file that is not a regular one.
#pragma once

#include "tools/cli/FileIdentity.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace cli {

inline FileId IdOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), {}};
}

// "is a symbolic link", "is a directory", ... for messages about a file that
// is not a regular one.
const char* KindOf(mode_t mode);

} // namespace cli
