// A file on disk as a stream, for the host-side tools (POSIX). The updater
// writes its one file through TFileReplacement (win32/FileReplacement.h)
// instead. The descriptor is owned: the destructor closes it.
//
// fmCreate creates the file or truncates an existing one, opened for reading
// and writing; failure raises EFCreateError with the path as passed.
// fmOpenRead opens an existing file read-only; failure raises EFOpenError. Read and Write return
// short counts only at the end of the file or when the medium is full.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/DescriptorStream.h"

#include <cstdint>

enum TFileMode : uint16_t {
    fmOpenRead = 0x0000,
    fmCreate = 0xFF00,
};

class TFileStream : public TDescriptorStream {
public:
    TFileStream(const AnsiString& fileName, uint16_t mode);

    // Push written data through to the disk; raise EWriteError on failure.
    void FlushToDisk();

    const AnsiString& FileName() const { return FileName_; }

private:
    AnsiString FileName_;
};
