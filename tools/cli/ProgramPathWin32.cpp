#include "tools/cli/ProgramPath.h"

#include "tools/cli/FileIdentity.h"
#include "tools/cli/Win32Files.h"

namespace cli {

std::string ProgramDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A full buffer means the name was cut short.
        if (length < path.size()) {
            path.resize(length);
            return DirectoryOf(Utf8(path));
        }
        path.resize(path.size() * 2);
    }
}

} // namespace cli
