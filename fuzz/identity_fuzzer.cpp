// Any bytes as an identity record, and as the value of each field of the
// default record. The three readers of a record must agree on every one:
// - the updater's (ParseIdentity), which refuses it or returns fields that
//   the writer turns back into exactly the same bytes; it never reads
//   outside them (the sanitizers watch);
// - mkupdater --show's, which reads the record with it and then each field
//   to UTF-8 (Cp932ToUtf8), to print and to make a project from: every field
//   the updater takes decodes;
// - mkupdater's, which takes a name or a text in UTF-8 (NameProblem,
//   TextProblem) and encodes it: it takes exactly the names the updater
//   takes, and the updater takes every text it takes (the updater also
//   takes texts with a control character, which mkupdater's line-based
//   files cannot hold).
#include "identity/Cp932.h"
#include "identity/IdentityRecord.h"
#include "identity/NameRules.h"
#include "tools/mkupdater/MakerIdentity.h"
#include "tools/mkupdater/MakerOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool Parses(const std::vector<uint8_t>& record) {
    try {
        ParseIdentity(record.data(), record.size());
        return true;
    } catch (const EIdentityError&) {
        return false;
    }
}

// Whether mkupdater takes `bytes`, in the UTF-8 it would be given, as the
// value of `field`. (It may write another code of the same character: a
// few characters have two, and the system reads both as the one.)
bool MakerTakes(IdentityField field, std::string_view bytes) {
    const std::optional<std::string> utf8 = Cp932ToUtf8(bytes);
    if (!utf8) return false;
    return IsNameField(field) ? !NameProblem(field, *utf8) : !TextProblem(*utf8);
}

// The record of `identity` written by hand, whatever its fields hold.
std::vector<uint8_t> RawRecord(const Identity& identity) {
    std::vector<uint8_t> record(IdentitySignature, IdentitySignature + sizeof IdentitySignature);
    const auto put16 = [&record](size_t value) {
        record.push_back(static_cast<uint8_t>(value & 0xFF));
        record.push_back(static_cast<uint8_t>(value >> 8));
    };
    put16(IdentityVersion);
    put16(IdentityFieldCount);
    for (const AnsiString& text : identity.Fields) {
        put16(text.size());
        record.insert(record.end(), text.begin(), text.end());
    }
    return record;
}

void WholeRecord(const uint8_t* data, size_t size) {
    Identity identity;
    try {
        identity = ParseIdentity(data, size);
    } catch (const EIdentityError&) {
        return;
    }
    for (size_t field = 0; field < IdentityFieldCount; ++field) {
        const AnsiString& text = identity.Fields[field];
        if (text.find('\0') != AnsiString::npos) std::abort();
        if (!Cp932ToUtf8(text)) std::abort(); // --show would call it damaged
        if (CheckName(IdentityField(field), text) != NameFault::None) std::abort();
        if (IsNameField(IdentityField(field)) && !MakerTakes(IdentityField(field), text))
            std::abort(); // mkupdater would refuse the name the updater runs with
    }
    const std::vector<uint8_t> written = SerializeIdentity(identity);
    if (written.size() != size || std::memcmp(written.data(), data, size) != 0) std::abort();
}

void EachFieldOf(const uint8_t* data, size_t size) {
    static const Identity defaults = EncodeIdentity(DefaultMakerIdentity());
    if (size > 0xFFFF) return;
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    for (size_t field = 0; field < IdentityFieldCount; ++field) {
        const auto f = static_cast<IdentityField>(field);
        Identity identity = defaults;
        identity.Fields[field].assign(value.data(), value.size());
        const std::vector<uint8_t> record = RawRecord(identity);
        const bool updater = Parses(record);
        // The writer writes exactly what the reader takes, and refuses the rest.
        bool written = false;
        try {
            written = SerializeIdentity(identity) == record;
            if (!written) std::abort();
        } catch (const EIdentityError&) {
        }
        if (written != updater) std::abort();

        const bool shown = Cp932ToUtf8(value).has_value();
        const bool maker = MakerTakes(f, value);
        if (updater && !shown) std::abort();
        if (IsNameField(f) ? updater != maker : maker && !updater) std::abort();
        if (!IsNameField(f) && updater != (shown && value.find('\0') == std::string_view::npos &&
                                           size <= MaxTextBytes))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WholeRecord(data, size);
    EachFieldOf(data, size);
    return 0;
}
