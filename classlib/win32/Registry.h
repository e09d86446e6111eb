// The registry wrapper of our class library.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/win32/Handle.h"

#include <string>
#include <windows.h>

struct TRegKeyTraits : TNullEmptyTraits<HKEY> {
    static void Close(HKEY key) { RegCloseKey(key); }
};
// An owned registry key; empty (no key) when opening failed.
using TRegKey = TOwnedHandle<TRegKeyTraits>;

// A key under HKEY_CURRENT_USER, read like an ini file: sections are its
// subkeys, idents their values.
class TRegIniFile {
public:
    // Opens `keyPath` under HKEY_CURRENT_USER with `access` as the current
    // key, creating it (non-volatile, no class, default security) when it
    // does not exist. Never raises: when the key can be neither opened nor
    // created there is no current key, and every read returns its default.
    explicit TRegIniFile(const AnsiString& keyPath, REGSAM access = KEY_READ);
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    // The string value `ident` of the subkey `section`, which is opened with
    // the same access and never created, read in its Unicode form, so that
    // it holds what the code page cannot. Returns `defaultValue` when there
    // is no current key, the subkey cannot be opened or holds no such value.
    // A value with no data gives "" whatever its type. Otherwise the data is
    // read whole into a buffer of the size first reported: REG_SZ and
    // REG_EXPAND_SZ give the text up to the first NUL (unexpanded; all of it
    // when there is none); any other type raises ERegistryException with the
    // data-type text, and a read that fails after the size was taken (the
    // value went away or grew) raises ERegistryException with the read-failed
    // text, both formatted with `ident`.
    std::wstring ReadString(const AnsiString& section, const AnsiString& ident,
                            const std::wstring& defaultValue);

private:
    REGSAM Access_;
    TRegKey CurrentKey_;
};
