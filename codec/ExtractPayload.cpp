#include "codec/ExtractPayload.h"

#include "classlib/Exceptions.h"
#include "classlib/Texts.h"
#include "classlib/win32/FileReplacement.h"
#include "classlib/win32/ResourceStream.h"
#include "classlib/win32/Resources.h"
#include "codec/Crc32.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadCheck.h"

#include <optional>

TResourceStream* ExtractionStream = nullptr;

namespace {

// Passes writes on and keeps the count and CRC-32 of the bytes the
// destination accepted. Write-only and sequential, as the decoder writes.
class TCheckingStream : public TStream {
public:
    explicit TCheckingStream(TStream& destination) : Destination_(destination) {}

    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        const int32_t put = Destination_.Write(buffer, count);
        if (put > 0) {
            Crc_ = Crc32Update(Crc_, buffer, static_cast<size_t>(put));
            Count_ += put;
        }
        return put;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        if (offset != 0 || origin == TSeekOrigin::soBeginning) throw EWriteError();
        return Count_;
    }

    bool Matches(const payload::CheckRecord& record) const {
        return Count_ == static_cast<int64_t>(record.DecodedLength) && Crc_ == record.Crc32;
    }

private:
    TStream& Destination_;
    uint32_t Crc_ = 0;
    int64_t Count_ = 0;
};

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
        FindOptionalModuleResource(payload::CheckResourceName(resourceName).c_str(), RT_RCDATA);
    if (!bytes) return std::nullopt;
    payload::CheckRecord record{};
    if (!payload::ParseCheck(bytes->data(), static_cast<int64_t>(bytes->size()), record))
        throw EPayloadError(Texts::PayloadVerifyFailed);
    return record;
}

} // namespace

bool ExtractPayload(const AnsiString& resourceName, const AnsiString& targetPath) {
    // Declared first so that it is released last: the resource stream goes
    // before the file, on success and on failure alike.
    std::optional<TFileReplacement> target;

    ExtractionStream = new TResourceStream(resourceName.c_str(), RT_RCDATA);
    TExtractionStreamRelease release;
    const auto check = FindCheckRecord(resourceName);

    target.emplace(targetPath);
    TCheckingStream written(target->Stream());
    DecodePayload(*ExtractionStream, written);
    release.Release();

    if (check && !written.Matches(*check)) throw EPayloadError(Texts::PayloadVerifyFailed);
    target->Commit();
    return true;
}
