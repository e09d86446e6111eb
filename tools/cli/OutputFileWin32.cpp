#include "tools/cli/OutputFile.h"

#include "classlib/win32/HandleStream.h"
#include "tools/cli/Failure.h"
#include "tools/cli/Win32Files.h"

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {

// Held from taking back a temporary's deletion mark until it has its name,
// so that the console handler never ends the program in between and leaves
// the temporary behind; also over PendingPath.
SRWLOCK RenameLock = SRWLOCK_INIT;

// What RemoveOnSignal was given: files, and directories to remove once the
// files in them are gone. An empty entry is a free slot.
constexpr int PendingSlots = 16;
std::wstring PendingPath[PendingSlots];

class RenameGuard {
public:
    RenameGuard() { AcquireSRWLockExclusive(&RenameLock); }
    RenameGuard(const RenameGuard&) = delete;
    RenameGuard& operator=(const RenameGuard&) = delete;
    ~RenameGuard() { ReleaseSRWLockExclusive(&RenameLock); }
};

BOOL WINAPI EndLeavingNoTemporary(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    // Never released: the process ends holding it. TerminateProcess rather
    // than ExitProcess, whose library shutdown could wait for a lock that the
    // interrupted thread holds. Every temporary still marked for deletion
    // goes when its handle is closed with the process.
    AcquireSRWLockExclusive(&RenameLock);
    for (const std::wstring& path : PendingPath)
        if (!path.empty()) DeleteFileW(path.c_str());
    for (const std::wstring& path : PendingPath)
        if (!path.empty()) RemoveDirectoryW(path.c_str());
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

bool MarkForDeletion(HANDLE file, bool deleteIt) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteIt;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

Failure NotRegular(const std::string& name, DWORD attributes) {
    return {name, std::string(KindOfAttributes(attributes)) +
                      "; only a regular file is replaced, -f or not"};
}

Failure AlreadyThere(const std::string& name) {
    return {name, "already exists; use -f to replace it"};
}

// Six hexadecimal digits that differ from run to run and from call to call;
// CREATE_NEW, not the name, is what keeps a planted file from being used.
std::string NameSuffix() {
    static uint32_t state = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    state = state * 1664525u + 1013904223u;
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(state >> 8));
    return text;
}

} // namespace

// The stream (OutputFile::Stream_) owns the handle and is closed first; the
// temporary is then gone if still marked, or is deleted here by name if the
// mark was taken back and the rename did not happen.
struct OutputFile::Temporary {
    Temporary(std::string path, HANDLE handle) : Path(std::move(path)), Handle(handle) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (!Marked && !Placed) DeleteFileW(Wide(Path).c_str());
    }

    std::string Path;
    HANDLE Handle;
    bool Marked = true;
    bool Placed = false;
};

void RemoveTemporariesOnSignals() {
    SetConsoleCtrlHandler(EndLeavingNoTemporary, TRUE);
}

std::optional<FileId> OutputFile::Check(const std::string& operand, const OutputRules& rules) {
    const std::string name = OutputName(operand);
    std::optional<FileId> id;
    if (operand == "-") {
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (GetFileType(out) == FILE_TYPE_DISK) id = IdOf(out);
        DWORD mode = 0;
        if (rules.Binary && !rules.Force && GetConsoleMode(out, &mode))
            throw Failure{name, "is a terminal; payload bytes are written to it only with -f"};
    } else {
        id = IdOfName(operand);
    }
    for (const auto& [taken, what] : rules.Taken)
        if (id && *id == taken) throw Failure{name, "is the same file as " + what + "; refused"};
    if (operand == "-") return id;

    const DWORD attributes = GetFileAttributesW(Wide(operand).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & NotRegularAttributes) throw NotRegular(name, attributes);
        if (!rules.Force) throw AlreadyThere(name);
    } else if (const DWORD error = GetLastError();
               error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        throw Failure{name, "cannot examine: " + WindowsReason(error)};
    }
    return id;
}

int RemoveOnSignal(const std::string& path) {
    const RenameGuard guard;
    for (int i = 0; i < PendingSlots; ++i) {
        if (!PendingPath[i].empty()) continue;
        PendingPath[i] = Wide(path);
        return i;
    }
    return -1;
}

void ForgetOnSignal(int slot) {
    const RenameGuard guard;
    if (slot >= 0 && slot < PendingSlots) PendingPath[slot].clear();
}

OutputFile::OutputFile(const std::string& operand, const OutputRules& rules)
    : Operand_(operand), Name_(OutputName(operand)), Force_(rules.Force) {
    Id_ = Check(operand, rules);
    if (operand == "-") {
        Stream_ = std::make_unique<TMemoryStream>();
        return;
    }

    // Beside the output, so that the rename stays on its volume; short enough
    // for the longest name a directory allows.
    const std::string prefix = operand.substr(0, operand.size() - LeafOf(operand).size()) + "." +
                               LeafOf(operand).substr(0, 200) + "." + ProgramName + "-";
    for (int attempt = 0;; ++attempt) {
        std::string path = prefix + NameSuffix();
        // Shared for deletion only: the rename opens it once more for that.
        const HANDLE file =
            CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                        FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100) continue;
            throw Failure{Name_, "cannot create: " + WindowsReason(error)};
        }
        Stream_ = std::make_unique<THandleStream>(file);
        if (!MarkForDeletion(file, true)) {
            const DWORD error = GetLastError();
            Stream_.reset();
            DeleteFileW(Wide(path).c_str());
            throw Failure{Name_, "cannot create: " + WindowsReason(error)};
        }
        Temp_ = std::make_unique<Temporary>(std::move(path), file);
        return;
    }
}

OutputFile::~OutputFile() {
    Stream_.reset();
    Temp_.reset();
}

void OutputFile::Commit() {
    if (Operand_ == "-")
        CommitToStdout();
    else
        CommitToName();
}

void OutputFile::CommitToStdout() {
    const auto& bytes = static_cast<TMemoryStream&>(*Stream_).Bytes();
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (size_t at = 0; at < bytes.size();) {
        DWORD put = 0;
        const auto want = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, DWORD{1} << 20));
        if (!WriteFile(out, bytes.data() + at, want, &put, nullptr) || put == 0)
            throw Failure{Name_, "write error: " + WindowsReason(GetLastError())};
        at += put;
    }
}

void OutputFile::CommitToName() {
    Temporary& temp = *Temp_;
    if (!FlushFileBuffers(temp.Handle))
        throw Failure{Name_, "write error: " + WindowsReason(GetLastError())};
    const std::wstring target = Wide(Operand_);
    {
        const RenameGuard guard;
        DWORD readOnly = INVALID_FILE_ATTRIBUTES;
        if (Force_) {
            const DWORD attributes = GetFileAttributesW(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & NotRegularAttributes))
                throw NotRegular(Name_, attributes);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                readOnly = attributes;
        }
        if (!MarkForDeletion(temp.Handle, false))
            throw Failure{Name_, "cannot create: " + WindowsReason(GetLastError())};
        temp.Marked = false;
        // A forced replacement replaces a read-only file too, as rm -f does:
        // the move refuses one.
        if (readOnly != INVALID_FILE_ATTRIBUTES &&
            !SetFileAttributesW(target.c_str(), readOnly & ~DWORD{FILE_ATTRIBUTE_READONLY}))
            throw Failure{Name_, "cannot replace: " + WindowsReason(GetLastError())};
        // Without Force, a file that appeared meanwhile makes the move fail
        // rather than be replaced.
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (Force_ ? MOVEFILE_REPLACE_EXISTING : 0);
        if (!MoveFileExW(Wide(temp.Path).c_str(), target.c_str(), flags)) {
            const DWORD error = GetLastError();
            if (readOnly != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), readOnly);
            if (!Force_ && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
                throw AlreadyThere(Name_);
            throw Failure{Name_, std::string(Force_ ? "cannot replace: " : "cannot create: ") +
                                     WindowsReason(error)};
        }
        temp.Placed = true;
    }
    Stream_.reset();
    Temp_.reset();
}

} // namespace cli
