// An output operand, written so that its name never holds a partial file and
// never loses what was there before a failure.
//
// A named output is written to a new temporary file beside it (created so
// that nothing planted under that name is followed: mkstemp on POSIX,
// CREATE_NEW on Windows), pushed to disk and only then renamed into place.
// On POSIX the new file gets the mode 0666 less the umask. On Windows the
// temporary is marked for deletion until the rename, so the system removes
// it however the process ends, killed included. Standard output ("-") is
// collected in memory and written once the output is complete.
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
    // Seekable: a named output's temporary file, or memory for stdout.
    TStream& Stream() { return *Stream_; }

    // Puts the complete output in place. Without Force, a file that appeared
    // under the name in the meantime is not replaced; with it, a name that
    // has meanwhile become something other than a regular file is not.
    void Commit();

private:
    // A named output's temporary file until Commit: its name, its open
    // descriptor or handle, and its place in the list that the signal or
    // console handler reads.
    struct Temporary;

    std::string Operand_;
    std::string Name_;
    bool Force_;
    std::optional<FileId> Id_;
    std::unique_ptr<Temporary> Temp_;
    std::unique_ptr<TStream> Stream_;

    void CommitToStdout();
    void CommitToName();
};

// Makes sure that a program ended from outside leaves no temporary file.
// On POSIX: removes the temporaries of outputs not yet committed when the
// program is ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE (a reader of stdout
// gone), then ends it by that signal. Signals already ignored stay ignored;
// an ignored SIGPIPE makes the write fail with an error instead.
// On Windows: Ctrl-C, Ctrl-Break, closing the console, logging off and
// shutting down end the program with STATUS_CONTROL_C_EXIT, after any rename
// already under way; the temporaries go with their handles.
void RemoveTemporariesOnSignals();

// Has those signals (on Windows, those console events) also remove `path`:
// a file, or a directory, which is removed after the files and only when
// they leave it empty. Returns the slot to give ForgetOnSignal, or -1 when
// every slot is taken (16 in all; on POSIX the outputs' temporaries count).
int RemoveOnSignal(const std::string& path);
void ForgetOnSignal(int slot);

} // namespace cli
