// Replaces a file's content all at once: the new content is written to a
// file of its own beside the target and takes the target's place only when
// Commit is called, so a failure on the way leaves the target as it was.
#pragma once

#include "Handle.h"
#include "Streams.h"

class TFileReplacement {
public:
    // Raises EFCreateError(targetPath) when TFileStream(targetPath, fmCreate)
    // would fail, before anything is written: the directory is missing or
    // refuses a new file; the target is a directory, read-only, hidden or
    // system; another handle to the target is open (fmCreate asks for read
    // and write access with no sharing, which any other open handle
    // contradicts, whatever its own sharing mode). The target stays locked
    // that way, unchanged, until Commit or destruction.
    explicit TFileReplacement(const AnsiString& targetPath);
    // Without a successful Commit: closes and deletes the new file; the
    // target keeps its content.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // The new file, opened for writing at position 0.
    TStream& Stream() { return Stream_; }
    const AnsiString& NewFilePath() const { return NewPath_; }

    // Flushes the new file to disk and moves it over the target, written
    // through. Raises EWriteError when the flush fails and EFCreateError
    // (target path) when the move does; the new file is then deleted on
    // destruction and the target left alone.
    void Commit();

private:
    class THandleStream : public TStream {
    public:
        explicit THandleStream(const THandle& handle) : Handle_(handle) {}
        int32_t Read(void* buffer, int32_t count) override;
        int32_t Write(const void* buffer, int32_t count) override;
        int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    private:
        const THandle& Handle_;
    };

    AnsiString TargetPath_;
    AnsiString NewPath_;
    THandle TargetLock_;
    THandle NewFile_;
    THandleStream Stream_{NewFile_};
    bool Committed_ = false;
};
