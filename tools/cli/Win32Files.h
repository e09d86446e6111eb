// What the Windows half of the file layer shares: names between the UTF-8
// of the portable code and the UTF-16 of the system's W functions, the
// system's words for an error, and a file's identity from its handle.
#pragma once

#include "tools/cli/FileIdentity.h"

#include <optional>
#include <string>
#include <windows.h>

namespace cli {

// UTF-8 to UTF-16 and back. Invalid UTF-8 becomes U+FFFD, which names no
// file that could be meant; an unpaired surrogate becomes U+FFFD too.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& utf16);

// The system's message for `error` (a GetLastError code), in English where
// the system has it, without the trailing period and line break.
std::string WindowsReason(DWORD error);

// The volume serial number and file index of an open file or directory;
// nullopt when the handle is not a file on a volume (a console, a pipe).
std::optional<FileId> IdOf(HANDLE handle);

} // namespace cli
