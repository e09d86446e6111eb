// Resources of a module as read-only streams.
#pragma once

#include "classlib/Streams.h"

#include <windows.h>

#include <cstdint>
#include <optional>

// The bytes of a loaded resource. They belong to the module and stay valid
// while it is loaded; nothing is freed.
struct TResourceBytes {
    const void* Data;
    int64_t Size;
};

// Finds, loads and locks the resource `name` of `type` in `instance`. Empty
// when the resource is missing or cannot be loaded; never raises.
std::optional<TResourceBytes> FindResourceBytes(HINSTANCE instance, const AnsiString& name,
                                                LPCSTR type);

// A read-only stream over a resource, positioned at 0. The constructor raises
// EResNotFound(name) when FindResourceBytes finds nothing; Write always
// returns 0.
class TResourceStream : public TViewStream {
public:
    TResourceStream(HINSTANCE instance, const AnsiString& name, LPCSTR type);

private:
    TResourceStream(TResourceBytes bytes) : TViewStream(bytes.Data, bytes.Size) {}
};
