// Replaces a file's content all at once: the new content is written to a
// file of its own beside the target and takes the target's place only when
// Commit is called, so a failure on the way leaves the target as it was.
//
// The target is named by its path in UTF-16, and every file is opened by
// exactly that path: a path of MAX_PATH characters or more in the "\\?\"
// form, whose limit is 32,767.
//
// The new file is named "~upd" followed by a counter in lower-case
// hexadecimal of as few digits as the count needs: "~upd", "~upd0" to
// "~updf", "~upd00" and so on, shortest first (ReplacementNames.h), whatever
// the target's name. Until Commit it is marked for deletion through its
// handle, so the system removes it when the process ends in any way, killed
// included.
#pragma once

#include "classlib/win32/Handle.h"
#include "classlib/win32/HandleStream.h"

#include <string>

class TFileReplacement {
public:
    // Raises EFCreateError (CreateError(targetPath), WideText.h), before
    // anything is written, when the target cannot be created or
    // overwritten: the directory is missing or
    // refuses a new file; the target is a directory, read-only, hidden or
    // system; another handle to the target is open (the target is opened for
    // reading and writing with no sharing, which any other open handle
    // contradicts, whatever its own sharing mode); or every name the new
    // file may take is held by something that is not a leftover. The target
    // stays locked that way, unchanged, until Commit or destruction.
    //
    // Before the new file is made, what earlier replacements left in the
    // target's directory is removed: entries named as above, or as earlier
    // versions named them (the target's name, ".~upd" and a decimal count or
    // none), that are regular files, neither directories nor reparse points
    // (nothing is followed), and that can be opened for deletion without
    // sharing, so that a file another replacement is writing is left alone.
    explicit TFileReplacement(const std::wstring& targetPath);
    // Without a successful Commit: closes and deletes the new file; the
    // target keeps its content.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // The new file, opened for writing at position 0.
    TStream& Stream() { return NewFile_; }

    // Puts what was written so far on disk; false when that fails. Commit's
    // own flush then has only the rest to do: a large file written in steps
    // and flushed between them never keeps the program long in one call.
    // Raises nothing, so another thread may run it while this one waits.
    bool FlushWritten();

    // Flushes the new file to disk, takes back its deletion mark and moves it
    // over the target, written through. Raises EWriteError when the flush
    // fails and EFCreateError (the target's path) when the mark cannot be taken
    // back or the move fails; the new file is then deleted on destruction
    // and the target left alone. A process that ends between taking back the
    // mark and the move leaves the new file, which the next replacement in
    // that directory removes.
    void Commit();

private:
    std::wstring TargetPath_;
    std::wstring NewPath_;
    THandle TargetLock_;
    THandleStream NewFile_;
    // The new file must be deleted by name: it is no longer (or never was)
    // marked for deletion, and has not replaced the target.
    bool DeleteByName_ = false;
};
