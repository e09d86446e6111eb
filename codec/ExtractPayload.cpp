#include "codec/ExtractPayload.h"

#include "classlib/Exceptions.h"
#include "classlib/win32/FileReplacement.h"
#include "classlib/win32/ResourceStream.h"
#include "classlib/win32/Resources.h"
#include "codec/CheckingStream.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadCheck.h"
#include "codec/PayloadError.h"
#include "codec/ResourceNames.h"

#include <optional>
#include <windows.h>

TResourceStream* ExtractionStream = nullptr;

namespace {

// Deletes the running extraction's resource stream when the scope ends.
struct TExtractionStreamRelease {
    TExtractionStreamRelease() = default;
    TExtractionStreamRelease(const TExtractionStreamRelease&) = delete;
    TExtractionStreamRelease& operator=(const TExtractionStreamRelease&) = delete;
    ~TExtractionStreamRelease() { Release(); }
    void Release() {
        delete ExtractionStream;
        ExtractionStream = nullptr;
    }
};

// The payload's check record, if the module carries one. A record resource
// that is there but malformed fails the verification outright.
std::optional<payload::CheckRecord> FindCheckRecord(const AnsiString& resourceName) {
    const auto bytes =
        FindOptionalModuleResource(CheckResourceName(resourceName.c_str()).c_str(), RT_RCDATA);
    if (!bytes) return std::nullopt;
    payload::CheckRecord record{};
    if (!payload::ParseCheck(bytes->data(), static_cast<int64_t>(bytes->size()), record))
        throw EPayloadError(Texts::PayloadVerifyFailed);
    return record;
}

// Puts the new file on disk every FlushSteps pieces of the decode, and once
// more at its end, so that the flush before the replace has nothing left to
// do. Each flush runs on a thread of its own while this one tells the
// caller's observer every ObserveMs, as if pieces came: a flush can take a
// second on a busy disk, and the caller's window stays drawn meanwhile.
class TStepwiseFlush final : public payload::FlushObserver {
public:
    TStepwiseFlush(TFileReplacement& target, payload::FlushObserver* next)
        : Target_(target), Next_(next) {}

    void Flushed() override {
        if (++Pieces_ % FlushSteps == 0) Flush();
        if (Next_) Next_->Flushed();
    }

    // Raises EWriteError when the flush fails.
    void Flush() {
        Failed_ = false;
        HANDLE thread = Next_ ? CreateThread(nullptr, 0, FlushOnThread, this, 0, nullptr) : nullptr;
        if (thread == nullptr) {
            Target_.FlushWritten();
            return;
        }
        while (WaitForSingleObject(thread, ObserveMs) == WAIT_TIMEOUT)
            Next_->Flushed();
        CloseHandle(thread);
        if (Failed_) throw EWriteError();
    }

private:
    static DWORD WINAPI FlushOnThread(void* self) {
        auto* flush = static_cast<TStepwiseFlush*>(self);
        try {
            flush->Target_.FlushWritten();
        } catch (...) {
            flush->Failed_ = true;
        }
        return 0;
    }

    static constexpr unsigned FlushSteps = 16; // 16 MiB
    static constexpr DWORD ObserveMs = 20;
    TFileReplacement& Target_;
    payload::FlushObserver* Next_;
    unsigned Pieces_ = 0;
    bool Failed_ = false;
};

} // namespace

bool ExtractPayload(const AnsiString& resourceName, const AnsiString& targetPath,
                    payload::FlushObserver* observer) {
    // Declared first so that it is released last: the resource stream goes
    // before the file, on success and on failure alike.
    std::optional<TFileReplacement> target;

    ExtractionStream = new TResourceStream(resourceName.c_str(), RT_RCDATA);
    TExtractionStreamRelease release;
    const auto check = FindCheckRecord(resourceName);

    target.emplace(targetPath);
    TCheckingStream written(&target->Stream());
    // Straight from the resource in the mapped image: the coded data is
    // never copied, so the payload costs no memory beyond the image's own.
    TStepwiseFlush steps(*target, observer);
    DecodePayloadInPlace(ExtractionStream->Remaining(), written, &steps);
    release.Release();

    if (check && !written.Matches(*check)) throw EPayloadError(Texts::PayloadVerifyFailed);
    steps.Flush();
    target->Commit();
    return true;
}
