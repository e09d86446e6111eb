#include "tools/cli/InterruptCleanup.h"

#include "tools/cli/Failure.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace cli {

namespace {

// Plain buffers and flags, as a signal handler may touch nothing else.
constexpr int Slots = 16;
char Path[Slots][PATH_MAX];
volatile sig_atomic_t Used[Slots];

void RemoveRegistered() {
    for (int i = 0; i < Slots; ++i)
        if (Used[i]) ::unlink(Path[i]);
    // Directories once the files in them are gone.
    for (int i = 0; i < Slots; ++i)
        if (Used[i]) ::rmdir(Path[i]);
}

extern "C" void RemoveRegisteredAndDie(int signal) {
    RemoveRegistered();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The watched mappings, and the message each ends the run with.
constexpr int Mappings = 4;
const char* volatile MappedFrom[Mappings];
size_t MappedSize[Mappings];
char MappedMessage[Mappings][PATH_MAX + 256];
size_t MappedMessageLength[Mappings];
// Lock-free, so a signal handler may take it.
std::atomic_flag Reporting = ATOMIC_FLAG_INIT;

extern "C" void ReportShortenedInput(int signal, siginfo_t* info, void*) {
    const auto* at = static_cast<const char*>(info->si_addr);
    for (int i = 0; i < Mappings; ++i) {
        const char* from = MappedFrom[i];
        if (!from || at < from || at >= from + MappedSize[i]) continue;
        // The packer's threads read the same view and may all fault at
        // once: the first reports and ends the process, the others wait
        // for that end instead of printing the message again.
        if (Reporting.test_and_set())
            for (;;) ::pause();
        RemoveRegistered();
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, MappedMessage[i], MappedMessageLength[i]);
        ::_exit(1);
    }
    // A fault of another kind: the program's own, which ends it as it would.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void RemoveRegisteredOnInterrupt() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveRegisteredAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = ReportShortenedInput;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

int RegisterForRemoval(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < Slots; ++i) {
        if (Used[i]) continue;
        path.copy(Path[i], path.size());
        Path[i][path.size()] = '\0';
        Used[i] = 1;
        return i;
    }
    return -1;
}

void Unregister(int slot) {
    if (slot >= 0 && slot < Slots) Used[slot] = 0;
}

int WatchMapping(const void* data, size_t size, const std::string& file,
                 const std::string& reason) {
    const std::string message = ProgramName + ": " + file + ": " + reason + "\n";
    if (message.size() > sizeof MappedMessage[0]) return -1;
    for (int i = 0; i < Mappings; ++i) {
        if (MappedFrom[i]) continue;
        message.copy(MappedMessage[i], message.size());
        MappedMessageLength[i] = message.size();
        MappedSize[i] = size;
        MappedFrom[i] = static_cast<const char*>(data);
        return i;
    }
    return -1;
}

void UnwatchMapping(int slot) {
    if (slot >= 0 && slot < Mappings) MappedFrom[slot] = nullptr;
}

HoldInterrupts::HoldInterrupts() = default;
HoldInterrupts::~HoldInterrupts() = default;

} // namespace cli
