// What the POSIX half of the file layer shares: a file's identity from its
// status.
#pragma once

#include "tools/cli/FileIdentity.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace cli {

inline FileId IdOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), {}};
}

} // namespace cli
