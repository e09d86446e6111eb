#include "app/ExtractPayload.h"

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

namespace {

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
        HANDLE thread = Next_ ? CreateThread(nullptr, 0, FlushOnThread, this, 0, nullptr) : nullptr;
        if (thread == nullptr) {
            Flushed_ = Target_.FlushWritten();
        } else {
            while (WaitForSingleObject(thread, ObserveMs) == WAIT_TIMEOUT)
                Next_->Flushed();
            CloseHandle(thread);
        }
        if (!Flushed_) throw EWriteError();
    }

private:
    static DWORD WINAPI FlushOnThread(void* self) {
        auto* flush = static_cast<TStepwiseFlush*>(self);
        flush->Flushed_ = flush->Target_.FlushWritten();
        return 0;
    }

    static constexpr unsigned FlushSteps = 16; // 16 MiB
    static constexpr DWORD ObserveMs = 20;
    TFileReplacement& Target_;
    payload::FlushObserver* Next_;
    unsigned Pieces_ = 0;
    bool Flushed_ = false;
};

} // namespace

bool ExtractPayload(const AnsiString& resourceName, const std::wstring& targetPath,
                    payload::FlushObserver* observer) {
    // The resource and its check record are found before the target is
    // looked at: a missing payload is reported as such, whatever the target.
    const TResourceStream payload(resourceName.c_str(), RT_RCDATA);
    const auto check = FindCheckRecord(resourceName);

    TFileReplacement target(targetPath);
    TCheckingStream written(&target.Stream());
    // Straight from the resource in the mapped image: the coded data is
    // never copied, so the payload costs no memory beyond the image's own.
    TStepwiseFlush steps(target, observer);
    DecodePayloadInPlace(payload.Remaining(), written, &steps);

    if (check && !written.Matches(*check)) throw EPayloadError(Texts::PayloadVerifyFailed);
    steps.Flush();
    target.Commit();
    return true;
}
