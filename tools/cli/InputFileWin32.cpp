#include "tools/cli/InputFile.h"

#include "tools/cli/Failure.h"
#include "tools/cli/Win32Files.h"

#include <algorithm>

namespace cli {

class InputFile::Source {
public:
    Source(HANDLE handle, bool owned) : Handle(handle), Owned(owned) {}
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() {
        if (Owned) CloseHandle(Handle);
    }

    const HANDLE Handle;
    const bool Owned;
};

InputFile::InputFile(const std::string& operand, bool refuseTerminal) : Name_(InputName(operand)) {
    if (operand == "-") {
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        Source_ = std::make_unique<Source>(in, false);
        DWORD mode = 0;
        if (refuseTerminal && GetConsoleMode(in, &mode))
            throw Failure{Name_, "is a terminal; name a file, or redirect one into " + ProgramName};
        if (GetFileType(in) == FILE_TYPE_DISK) Id_ = IdOf(in);
        return;
    }
    // Backup semantics open a directory too, so that it is told apart from a
    // file that cannot be opened.
    const HANDLE file = CreateFileW(Wide(operand).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Failure{Name_, "cannot open: " + WindowsReason(GetLastError())};
    Source_ = std::make_unique<Source>(file, true);
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK)
        throw Failure{Name_, std::string(type == FILE_TYPE_PIPE ? "is a pipe" : "is a device") +
                                 "; only a regular file or - is read"};
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        throw Failure{Name_, "cannot examine: " + WindowsReason(GetLastError())};
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        throw Failure{Name_, "is a directory; only a regular file or - is read"};
    Id_ = IdOf(file);
    KnownSize_ = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

InputFile::~InputFile() = default;

size_t InputFile::ReadSome(uint8_t* buffer, size_t count) {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<size_t>(count, DWORD{1} << 30));
    if (ReadFile(Source_->Handle, buffer, want, &got, nullptr)) return got;
    const DWORD error = GetLastError();
    // The writing end of a pipe closed: the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    throw Failure{Name_, "read error: " + WindowsReason(error)};
}

} // namespace cli
