#include "tools/mkupdater/MakerIdentity.h"

#include "identity/Cp932.h"
#include "identity/IdentityFields.h"

namespace {

std::string FromU8(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

} // namespace

MakerIdentity DefaultMakerIdentity() {
    MakerIdentity identity;
    for (const IdentityFieldInfo& info : IdentityFields)
        identity[info.Field] = FromU8(info.Default);
    return identity;
}

std::string Shown(const MakerIdentity& identity, IdentityField field) {
    std::string text = identity[field];
    if (IsNameField(field)) return text;
    const std::string placeholder = FromU8(TitlePlaceholder);
    const std::string& title = identity[IdentityField::ProductTitle];
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + title.size()))
        text.replace(at, placeholder.size(), title);
    return text;
}

Identity EncodeIdentity(const MakerIdentity& maker) {
    Identity identity;
    for (size_t i = 0; i < IdentityFieldCount; ++i) {
        const auto field = static_cast<IdentityField>(i);
        const Cp932Result encoded = Utf8ToCp932(Shown(maker, field));
        if (encoded.Ok() && encoded.Bytes.size() > 0xFFFF)
            throw EIdentityText(field,
                                "is longer than 65535 bytes with the title in place of {title}");
        if (!encoded.Ok())
            throw EIdentityText(field, encoded.Error == Cp932Result::Fault::InvalidUtf8
                                           ? "invalid UTF-8"
                                           : "a character code page 932 cannot encode");
        identity.Fields[i] = encoded.Bytes;
    }
    return identity;
}
