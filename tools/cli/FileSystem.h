// The few things the tools' file rules ask of the system, one implementation
// per platform (FileSystemPosix.cpp, FileSystemWin32.cpp; KindText alone is
// portable, in FileSystem.cpp). Every check, message and piece of
// bookkeeping built on them is written once, in OutputFile.cpp, InputFile.cpp
// and PrivateDirectory.cpp.
//
// A call that fails raises SystemError with the system's words for why; the
// portable code says which file and what it was doing.
#pragma once

#include "tools/cli/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cli::sys {

#ifdef _WIN32
using Native = void*; // a kernel HANDLE
#else
using Native = int; // a descriptor
#endif

struct SystemError {
    std::string Reason;
};

// The separator the system's paths use, for names made inside a directory.
extern const char Separator;

// Closes its file, or its handle, in the destructor.
class OwnedFile {
public:
    OwnedFile();
    explicit OwnedFile(Native file) : File_(file) {}
    OwnedFile(OwnedFile&& other) noexcept : File_(other.Release()) {}
    OwnedFile& operator=(OwnedFile&& other) noexcept;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    ~OwnedFile() { Close(); }

    explicit operator bool() const;
    Native Get() const { return File_; }
    // Closes now; raises SystemError when the close reports a failed write
    // (the file stays closed).
    void CloseChecked();
    void Close() noexcept;

private:
    Native File_;
    Native Release();
};

enum class Kind {
    Missing,
    Regular,
    Directory,
    SymbolicLink,
    ReparsePoint, // Windows: a symbolic link, a junction or another
    Pipe,         // Windows: an anonymous or named pipe
    CharacterDevice,
    BlockDevice,
    Fifo,
    Socket,
    Other,
};

// What an open file is.
struct Examined {
    Kind Type = Kind::Other;
    std::optional<FileId> Id; // for a regular file or a directory on a volume
    uint64_t Size = 0;        // for a regular file
};

// "is a directory", "is a FIFO", ... for a message about a file of that kind.
const char* KindText(Kind kind);

// What `path` itself is, a link not followed; Missing when nothing has the
// name (nor its directory).
Kind KindOfName(const std::string& path);
Examined ExamineOpen(Native file);

// The process's standard input and output, not owned.
Native StandardInput();
Native StandardOutput();
bool IsTerminal(Native file);

// Opens an existing file or directory to read, never waiting for a FIFO's
// writer.
OwnedFile OpenToRead(const std::string& path);
// Up to `count` bytes; 0 only at the end (a pipe's writer gone included).
size_t ReadSome(Native file, uint8_t* buffer, size_t count);
// All `count` bytes, or SystemError. On POSIX errno stays set as the failed
// write left it.
void WriteAll(Native file, const uint8_t* bytes, size_t count);
// Moves to `offset` from the start (whence 0), the position (1) or the end
// (2); returns the new position.
int64_t Seek(Native file, int64_t offset, int whence);
// Pushes the file's data to the disk.
void Sync(Native file);
// Cuts a regular file off at `size` bytes, the position left at its end.
void Truncate(Native file, int64_t size);

// A read-only view of a whole regular file of `size` bytes (more than 0).
struct Mapping {
    const uint8_t* Data = nullptr;
    uint64_t Size = 0;
};
Mapping MapToRead(Native file, uint64_t size);
void Unmap(const Mapping& mapping) noexcept;
// Lets the system take back the pages of the first `count` bytes of the
// view, read already: a read of them later reads them again from the file.
void ReleaseFront(const Mapping& mapping, uint64_t count) noexcept;

// A new, empty file that only this run has opened, in the directory of
// `target`, to become `target` once complete: on POSIX of mode 0666 less the
// umask. Nothing planted under its name is followed or used.
//
// GoesWithFile says the system removes it when its file is closed however
// the process ends, SIGKILL included: a Linux O_TMPFILE file, which has no
// name (an empty Path) until it is put in place, or a Windows file marked
// for deletion, under the hidden name Path. Otherwise it is a file of the
// hidden name Path until it is put in place or removed. A hidden name
// carries ProgramName (".out.exe.mkupdater-XXXXXX").
struct Temporary {
    OwnedFile File;
    std::string Path;
    bool GoesWithFile = false;
};
Temporary CreateTemporary(const std::string& target);

enum class Placing { Placed, NameTaken };
// Gives the complete temporary the name `target` and makes the name durable.
// With `replace`, a regular file there is replaced (on Windows a read-only
// one too); without, a name that exists by now is left alone: NameTaken.
Placing PutInPlace(Temporary& temp, const std::string& target, bool replace);

// Remove a file, and an empty directory; a failure is not reported, as these
// only ever clean up.
void RemoveFile(const std::string& path) noexcept;
void RemoveEmptyDirectory(const std::string& path) noexcept;

// A new directory only this user can enter, under the user's temporary
// directory, named `prefix`-<random>; returns its path.
std::string MakePrivateDirectory(const std::string& prefix);
// A new file at `path` only this user can read, never one planted there.
OwnedFile CreatePrivateFile(const std::string& path);

} // namespace cli::sys
