// An output operand, written so that its name never holds a partial file and
// never loses what was there before a failure.
//
// A named output is written to a new temporary file (sys::Temporary: on
// Linux one without a name, elsewhere a hidden one beside it that nothing
// planted can stand for), pushed to disk and only then given its name. On
// POSIX the new file gets the mode 0666 less the umask. Where the system
// removes an unfinished temporary itself (Linux, Windows), none is left
// however the process ends, SIGKILL included; elsewhere an interrupt
// removes it (InterruptCleanup.h). Standard output ("-") is collected in
// memory and written once the output is complete, unless `Direct`.
// Every refusal and failure raises Failure naming the output ("stdout" for
// "-"), before anything is written where the output names:
//
// - the output is one of `Taken` (an input, or another output of the run),
//   under any name: a hard link, a symbolic link, another spelling; -f or not;
// - the name exists and is a symbolic link (a reparse point on Windows), a
//   directory, a device, a FIFO or a socket, -f or not: the rename would
//   replace a link or a device node with an ordinary file, and writing
//   through the link would change a file somewhere else;
// - the name exists as a regular file and `Force` is not set. With `Force` it
//   is replaced, whatever its mode (on Windows, read-only too): as with
//   rm -f, the directory's permission decides, and on POSIX the new file's
//   mode comes from the umask, not the old file;
// - standard output is a terminal (a console), `Binary` is set and `Force`
//   is not.
#pragma once

#include "classlib/Streams.h"
#include "tools/cli/FileIdentity.h"
#include "tools/cli/FileSystem.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct OutputRules {
    bool Force = false;
    bool Binary = false;
    // Files the output must not be, each with the name it goes by in the
    // message ("the input x", "the payload output y").
    std::vector<std::pair<FileId, std::string>> Taken;
    // Standard output is written as the output is made, not collected: for
    // a caller that has made sure it will not fail part way.
    bool Direct = false;
};

class OutputFile {
public:
    OutputFile(const std::string& operand, const OutputRules& rules);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();

    // The constructor's refusals, made without creating anything, for a tool
    // that makes its output in memory and opens it only once complete.
    // Returns what the output names (see Id).
    static std::optional<FileId> Check(const std::string& operand, const OutputRules& rules);

    const std::string& Name() const { return Name_; }
    // What the output names, for the Taken of a later output.
    const std::optional<FileId>& Id() const { return Id_; }
    // A named output's temporary file, seekable; for stdout, memory
    // (seekable), or with `Direct` standard output itself.
    TStream& Stream() { return *Stream_; }
    // Why the last write to Stream failed, for "write error: <reason>".
    std::string WriteError() const;

    // Puts the complete output in place. Without Force, a file that appeared
    // under the name in the meantime is not replaced; with it, a name that
    // has meanwhile become something other than a regular file is not.
    void Commit();

private:
    std::string Operand_;
    std::string Name_;
    bool Force_;
    bool Direct_;
    std::optional<FileId> Id_;
    std::unique_ptr<sys::Temporary> Temp_;
    int Slot_ = -1; // the temporary's name, registered for an interrupt
    std::unique_ptr<TStream> Stream_;

    void CommitToStdout();
    void CommitToName();
    void Discard() noexcept;
};

} // namespace cli
