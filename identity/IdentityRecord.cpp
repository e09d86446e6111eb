#include "identity/IdentityRecord.h"

#include "identity/NameRules.h"

#include <cstring>

namespace {

// Shown in the error box: the program cannot know what it was made for.
constexpr char IdentityDamaged[] = "実行ファイルの製品情報 (IDENTITY) が壊れています";

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void PutU16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Whether `text` may be the value of `field`: no zero byte, code page 932
// characters, each whole; a name that keeps its rule (an empty one does
// not), a text within its limit.
bool Acceptable(size_t field, std::string_view text) {
    const auto f = static_cast<IdentityField>(field);
    return text.find('\0') == std::string_view::npos && CheckName(f, text) == NameFault::None &&
           (IsNameField(f) || text.size() <= MaxTextBytes);
}

} // namespace

EIdentityError::EIdentityError() : Exception(IdentityDamaged) {}

namespace {

// One throw for the reader's every check: each throw written out costs the
// code that makes and raises the exception.
[[noreturn]] void RaiseDamaged() {
    throw EIdentityError();
}

} // namespace

Identity ParseIdentity(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < IdentityHeaderSize ||
        std::memcmp(bytes, IdentitySignature, sizeof IdentitySignature) != 0 ||
        ReadU16(bytes + 4) != IdentityVersion || ReadU16(bytes + 6) != IdentityFieldCount)
        RaiseDamaged();
    Identity identity;
    size_t at = IdentityHeaderSize;
    for (size_t field = 0; field < IdentityFieldCount; ++field) {
        if (size - at < 2) RaiseDamaged();
        const size_t length = ReadU16(bytes + at);
        at += 2;
        if (size - at < length) RaiseDamaged();
        const auto* text = reinterpret_cast<const char*>(bytes + at);
        if (!Acceptable(field, std::string_view(text, length))) RaiseDamaged();
        identity.Fields[field].assign(text, length);
        at += length;
    }
    if (at != size) RaiseDamaged();
    return identity;
}

std::vector<uint8_t> SerializeIdentity(const Identity& identity) {
    std::vector<uint8_t> out(IdentitySignature, IdentitySignature + sizeof IdentitySignature);
    PutU16(out, IdentityVersion);
    PutU16(out, IdentityFieldCount);
    for (size_t field = 0; field < IdentityFieldCount; ++field) {
        const AnsiString& text = identity.Fields[field];
        if (text.size() > 0xFFFF || !Acceptable(field, text)) throw EIdentityError();
        PutU16(out, text.size());
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}
