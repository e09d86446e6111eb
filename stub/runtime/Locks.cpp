// The C++ runtime's locks (its emergency store of exceptions is their one
// user) are the thread library's, whose object brings its once, key and
// recursive-lock functions along; ours are the same four functions alone.
// replaces: libgcc.a:gthr-win32.o
#include "stub/runtime/Toolchain.h"

// The runtime's configuration first, as its own headers include the thread
// layer: without it the layer is read as C.
#include <bits/c++config.h>
#include <bits/gthr.h>
#include <windows.h>

// The locks below are the win32 thread model's of the pinned GCC: a counter
// and a semaphore.
#if !defined(__GTHREADS) || defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GTHREAD_MUTEX_INIT_DEFAULT)
#error "stub/runtime/Locks.cpp replaces the win32 thread model's locks of the GCC pinned in stub/DriverPins.cmake"
#endif

extern "C" {

// The win32 thread model's lock: a counter of the threads that hold or want
// it, less one (-1: free), and a semaphore that a thread finding it taken
// waits on; unlocking releases one waiter when the counter says there is one.
void __gthr_win32_mutex_init_function(__gthread_mutex_t* mutex) {
    mutex->counter = -1;
    mutex->sema = CreateSemaphoreW(nullptr, 0, 65535, nullptr);
}
void __gthr_win32_mutex_destroy(__gthread_mutex_t* mutex) {
    CloseHandle(mutex->sema);
}
int __gthr_win32_mutex_lock(__gthread_mutex_t* mutex) {
    if (InterlockedIncrement(&mutex->counter) == 0 ||
        WaitForSingleObject(mutex->sema, INFINITE) == WAIT_OBJECT_0) {
        return 0;
    }
    InterlockedDecrement(&mutex->counter);
    return 1;
}
int __gthr_win32_mutex_unlock(__gthread_mutex_t* mutex) {
    if (InterlockedDecrement(&mutex->counter) >= 0) {
        return ReleaseSemaphore(mutex->sema, 1, nullptr) ? 0 : 1;
    }
    return 0;
}

} // extern "C"
