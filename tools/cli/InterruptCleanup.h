// What a tool ended from outside leaves behind: nothing it registered.
//
// On POSIX, SIGINT, SIGTERM, SIGHUP and SIGPIPE (a reader of stdout gone)
// remove every registered path, then end the program by that signal. Signals
// already ignored stay ignored; an ignored SIGPIPE makes the write fail with
// an error instead.
// On Windows, Ctrl-C, Ctrl-Break, closing the console, logging off and
// shutting down remove them and end the program with STATUS_CONTROL_C_EXIT,
// never in the middle of a HoldInterrupts.
//
// What no handler can clean up after (SIGKILL, a crash) is left to the
// system where it can take it: see sys::Temporary.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// Installs the handlers; RunTool does, first thing.
void RemoveRegisteredOnInterrupt();

// Has an interrupt also remove `path`: a file, or a directory, which is
// removed after the files and only when they leave it empty. Returns the
// slot to give Unregister, or -1 when every slot is taken (16 in all).
int RegisterForRemoval(const std::string& path);
void Unregister(int slot);

// A mapped input (sys::MapToRead) that another program shortens under the run
// makes the next read of what it lost fault: SIGBUS on POSIX. Until
// UnwatchMapping, such a fault in the `size` bytes at `data` ends the run
// with "<ProgramName>: <file>: <reason>" on stderr and exit 1, after what is
// registered is removed. Windows lets no one shorten a mapped file, so there
// it watches nothing. Returns the slot to give UnwatchMapping, -1 when every
// one (4) is taken.
int WatchMapping(const void* data, size_t size, const std::string& file, const std::string& reason);
void UnwatchMapping(int slot);

// While one exists, the Windows console handler waits, so that a step that
// must not be cut in two (taking back a temporary's deletion mark and giving
// it its name) is not. On POSIX it holds nothing: the handler removes what
// is registered whenever it runs.
class HoldInterrupts {
public:
    HoldInterrupts();
    HoldInterrupts(const HoldInterrupts&) = delete;
    HoldInterrupts& operator=(const HoldInterrupts&) = delete;
    ~HoldInterrupts();
};

} // namespace cli
