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

std::string IdentityHelp() {
    constexpr size_t Column = 29, Width = 79;
    std::string help;
    // `left`, then `about` from the column on, its words wrapped at the width.
    const auto entry = [&help](const std::string& left, const std::string& about) {
        std::string line = left + std::string(left.size() < Column ? Column - left.size() : 1, ' ');
        size_t at = 0;
        while (at < about.size()) {
            size_t end = about.find(' ', at);
            if (end == std::string::npos) end = about.size();
            const std::string word = about.substr(at, end - at);
            if (line.size() > Column && line.size() + 1 + word.size() > Width) {
                help += line + "\n";
                line = std::string(Column, ' ') + word;
            } else {
                line += (line.size() > Column ? " " : "") + word;
            }
            at = end + 1;
        }
        help += line + "\n";
    };
    help += "What the updater looks for and writes:\n";
    for (const IdentityFieldInfo& info : IdentityFields)
        if (info.Kind == FieldKind::Name)
            entry("  --" + std::string(info.Key) + " NAME",
                  std::string(info.About) + " (required)");
    entry("  --texts FILE", "the window's texts (UTF-8 \"key = value\" lines; --print-texts "
                            "writes the defaults to start from), with these keys:");
    for (const IdentityFieldInfo& info : IdentityFields)
        if (info.Kind == FieldKind::Text) entry("    " + std::string(info.Key), std::string(info.About));
    return help;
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
        if (encoded.Ok() && !IsNameField(field) && encoded.Bytes.size() > MaxTextBytes)
            throw EIdentityText(field, "is longer than " + std::to_string(MaxTextBytes) +
                                           " bytes in code page 932 with the title in place of "
                                           "{title}");
        if (!encoded.Ok())
            throw EIdentityText(field, encoded.Error == Cp932Result::Fault::InvalidUtf8
                                           ? "invalid UTF-8"
                                           : "a character code page 932 cannot encode");
        identity.Fields[i] = encoded.Bytes;
    }
    return identity;
}
