// The record of the exceptions a thread is handling belongs to that thread:
// `throw;` rethrows the thread's own exception whatever other threads catch
// meanwhile, and std::uncaught_exceptions counts the thread's own unwinding.
#include "tests/ships/ShipsTest.h"

#include <exception>
#include <windows.h>

namespace {

struct Tagged {
    int owner;
};

template <typename Body> DWORD WINAPI RunBody(void* body) {
    (*static_cast<Body*>(body))();
    return 0;
}

// Starts a thread that runs BODY; null when none could start.
template <typename Body> HANDLE StartThread(Body& body) {
    return CreateThread(nullptr, 0, RunBody<Body>, &body, 0, nullptr);
}

// Runs BODY on a new thread and waits for it to end.
template <typename Body> void OnThread(Body& body) {
    HANDLE thread = StartThread(body);
    ships::Check(thread != nullptr, "the thread starts");
    if (!thread) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// Thread A catches A; thread B then catches B and holds it; A rethrows and
// must get A; after that B rethrows and must get B.
void RethrowWhileAnotherThreadHandles() {
    HANDLE bCaught = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE aRethrew = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    int rethrownOnA = 0;
    int rethrownOnB = 0;
    auto threadB = [&] {
        try {
            throw Tagged{2};
        } catch (const Tagged&) {
            SetEvent(bCaught);
            WaitForSingleObject(aRethrew, INFINITE);
            try {
                throw;
            } catch (const Tagged& again) {
                rethrownOnB = again.owner;
            }
        }
    };
    HANDLE thread = nullptr;
    try {
        throw Tagged{1};
    } catch (const Tagged&) {
        thread = StartThread(threadB);
        ships::Check(thread != nullptr, "thread B starts");
        if (thread) WaitForSingleObject(bCaught, INFINITE);
        try {
            throw;
        } catch (const Tagged& again) {
            rethrownOnA = again.owner;
        }
        SetEvent(aRethrew);
    }
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    CloseHandle(bCaught);
    CloseHandle(aRethrew);
    ships::Check(rethrownOnA == 1, "thread A's rethrow gives A");
    ships::Check(rethrownOnB == 2, "thread B's rethrow gives B");
}

// Nested handlers on several threads at once, each rethrowing many times.
void ManyThreadsRethrowTheirOwn() {
    constexpr int threads = 8;
    constexpr int rounds = 2000;
    struct Worker {
        int id;
        int wrong = 0;
        HANDLE thread = nullptr;
        static DWORD WINAPI Run(void* p) {
            Worker& self = *static_cast<Worker*>(p);
            for (int round = 0; round < rounds; ++round) {
                try {
                    throw Tagged{self.id};
                } catch (const Tagged&) {
                    try {
                        throw Tagged{-self.id};
                    } catch (const Tagged&) {
                        try {
                            throw;
                        } catch (const Tagged& inner) {
                            self.wrong += inner.owner != -self.id;
                        }
                    }
                    try {
                        throw;
                    } catch (const Tagged& outer) {
                        self.wrong += outer.owner != self.id;
                    }
                }
            }
            return 0;
        }
    };
    Worker workers[threads];
    for (int i = 0; i < threads; ++i) {
        workers[i].id = i + 1;
        workers[i].thread = CreateThread(nullptr, 0, Worker::Run, &workers[i], 0, nullptr);
        ships::Check(workers[i].thread != nullptr, "a worker starts");
    }
    for (Worker& worker : workers) {
        if (!worker.thread) continue;
        WaitForSingleObject(worker.thread, INFINITE);
        CloseHandle(worker.thread);
        ships::Check(worker.wrong == 0, "every rethrow gives the worker's own exception");
    }
}

// A destructor run by unwinding on one thread sees one uncaught exception;
// at the same moment another thread, not unwinding, sees none.
void UncaughtExceptionsPerThread() {
    HANDLE unwinding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE counted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    int duringUnwind = -1;
    int onOtherThread = -1;
    struct Probe {
        HANDLE unwinding, counted;
        int& seen;
        ~Probe() {
            seen = std::uncaught_exceptions();
            SetEvent(unwinding);
            WaitForSingleObject(counted, INFINITE);
        }
    };
    auto unwinder = [&] {
        try {
            Probe probe{unwinding, counted, duringUnwind};
            throw Tagged{3};
        } catch (const Tagged&) {
        }
    };
    auto watcher = [&] {
        WaitForSingleObject(unwinding, INFINITE);
        onOtherThread = std::uncaught_exceptions();
        SetEvent(counted);
    };
    struct Both {
        decltype(unwinder)& first;
        decltype(watcher)& second;
        void operator()() {
            HANDLE other = StartThread(second);
            ships::Check(other != nullptr, "the watcher starts");
            if (!other) return;
            first();
            WaitForSingleObject(other, INFINITE);
            CloseHandle(other);
        }
    } both{unwinder, watcher};
    OnThread(both);
    CloseHandle(unwinding);
    CloseHandle(counted);
    ships::Check(duringUnwind == 1, "the unwinding thread counts its exception");
    ships::Check(onOtherThread == 0, "the other thread counts none");
}

} // namespace

int main() {
    static const ships::Case cases[] = {
        {"rethrow while another thread handles its own", RethrowWhileAnotherThreadHandles},
        {"many threads rethrow their own", ManyThreadsRethrowTheirOwn},
        {"uncaught exceptions per thread", UncaughtExceptionsPerThread},
    };
    return ships::RunCases(cases);
}
