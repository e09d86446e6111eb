// One owner for every kind of system handle: a template over a trait that
// gives the kind's handle type, its empty value and its close call.
#pragma once

#include <windows.h>

// TTraits provides `Type`, `static Type Empty()` and `static void
// Close(Type)`; Close is only ever called with a handle that is not empty.
// The owner closes its handle in the destructor and cannot be copied.
template <class TTraits> class TOwnedHandle {
public:
    using Type = typename TTraits::Type;

    TOwnedHandle() = default;
    explicit TOwnedHandle(Type handle) : Handle_(handle) {}
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    ~TOwnedHandle() { Reset(); }

    explicit operator bool() const { return Handle_ != TTraits::Empty(); }
    Type Get() const { return Handle_; }
    // Takes ownership of `handle`, closing the one held before.
    void Reset(Type handle = TTraits::Empty()) {
        if (*this) TTraits::Close(Handle_);
        Handle_ = handle;
    }
    // Gives up ownership: the caller closes what is returned. Leaves the
    // owner empty.
    Type Detach() {
        const Type handle = Handle_;
        Handle_ = TTraits::Empty();
        return handle;
    }

private:
    Type Handle_ = TTraits::Empty();
};

// Kinds whose empty value is null.
template <class T> struct TNullEmptyTraits {
    using Type = T;
    static T Empty() { return nullptr; }
};

// Kernel handles from the file functions, which report failure as
// INVALID_HANDLE_VALUE rather than null.
struct TKernelHandleTraits {
    using Type = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};
using THandle = TOwnedHandle<TKernelHandleTraits>;

// A directory search of FindFirstFile, which also reports failure as
// INVALID_HANDLE_VALUE but is ended by FindClose, not CloseHandle.
struct TFindHandleTraits {
    using Type = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { FindClose(handle); }
};
using TFindHandle = TOwnedHandle<TFindHandleTraits>;
