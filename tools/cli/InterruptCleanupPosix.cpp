#include "tools/cli/InterruptCleanup.h"

#include <climits>
#include <csignal>
#include <unistd.h>

namespace cli {

namespace {

// Plain buffers and flags, as a signal handler may touch nothing else.
constexpr int Slots = 16;
char Path[Slots][PATH_MAX];
volatile sig_atomic_t Used[Slots];

extern "C" void RemoveRegisteredAndDie(int signal) {
    for (int i = 0; i < Slots; ++i)
        if (Used[i]) ::unlink(Path[i]);
    // Directories once the files in them are gone.
    for (int i = 0; i < Slots; ++i)
        if (Used[i]) ::rmdir(Path[i]);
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

HoldInterrupts::HoldInterrupts() = default;
HoldInterrupts::~HoldInterrupts() = default;

} // namespace cli
