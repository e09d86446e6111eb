#include "tools/mkupdater/MakerOptions.h"

#include "identity/Cp932.h"
#include "identity/IdentityFields.h"
#include "identity/NameRules.h"
#include "tools/mkupdater/UpdaterImage.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string CodePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Characters other systems write where code page 932 has a look-alike of
// its own (the IME of one system types the one, Windows the other).
struct LookAlike {
    char32_t Typed;
    const char* Instead;
};
constexpr LookAlike LookAlikes[] = {
    {U'\u301C', "～ (U+FF5E)"}, {U'\u2212', "－ (U+FF0D)"},       {U'\u00A2', "￠ (U+FFE0)"},
    {U'\u00A3', "￡ (U+FFE1)"}, {U'\u00AC', "￢ (U+FFE2)"},       {U'\u2016', "∥ (U+2225)"},
    {U'\u2014', "― (U+2015)"},  {U'\u00A5', "\\ or ￥ (U+FFE5)"},
};

struct NamedText {
    const char* Option;
    const std::string* Value;
    bool Name; // may not be empty
};

} // namespace

// In the order a project file lists them. constexpr, so that the build
// holds the rows to the count the header declares (too many do not compile;
// too few would leave empty rows at the end, which the assertion below
// refuses).
constexpr std::array<OptionKey, 16> OptionKeys = {{
    {"product-version", "file and product version, A.B.C.D", false, true,
     [](MakerOptions& s) -> std::string& { return s.Version; }},
    {"company", "CompanyName of the version block (left out: the maker-key)", false, false,
     [](MakerOptions& s) -> std::string& { return s.Company; }},
    {"product", "ProductName of the version block (left out: the product-title)", false, false,
     [](MakerOptions& s) -> std::string& { return s.Product; }},
    {"description",
     "FileDescription of the version block (left out: the product-title and \"アップデーター\")",
     false, false,
     [](MakerOptions& s) -> std::string& { return s.Description; }},
    {"copyright", "LegalCopyright of the version block (empty: none)", false, false,
     [](MakerOptions& s) -> std::string& { return s.Copyright; }},
    {"icon", "the program's icon, an .ico file (empty: the stub's own)", true, false,
     [](MakerOptions& s) -> std::string& { return s.Icon; }},
    // The names, in the record's order: one row each from its row of
    // identity/IdentityFields.def.
#define IDENTITY_FIELD(id, kind, key, value, about)                                              \
    IDENTITY_NAME_ROW(kind, {key, about, false, true, [](MakerOptions& s) -> std::string& {     \
                                 return s.Identity[IdentityField::id];                          \
                             }},)
#include "identity/IdentityFields.def"
#undef IDENTITY_FIELD
    {"sign", "sign with this PKCS#12 certificate (the password from UPDATER_SIGN_PASSWORD)", true,
     false, [](MakerOptions& s) -> std::string& { return s.Certificate; }},
    {"timestamp", "RFC 3161 timestamp server for the signature", false, false,
     [](MakerOptions& s) -> std::string& { return s.Timestamp; }},
    {"stub", "the stub (empty: update-stub.exe beside mkupdater)", true, false,
     [](MakerOptions& s) -> std::string& { return s.Stub; }},
    {"content", "the file the updater writes, as it is to be", true, false,
     [](MakerOptions& s) -> std::string& { return s.Content; }, true},
    {"out", "the updater to write", true, false,
     [](MakerOptions& s) -> std::string& { return s.Out; }, true},
}};
static_assert(!OptionKeys.back().Key.empty(),
              "OptionKeys' declared size is larger than its rows: mend it in MakerOptions.h");

void DefaultVersionTexts(MakerOptions& s, const GivenKeys& given) {
    const auto left = [&](std::string_view key) {
        return !given[static_cast<size_t>(FindSettingKey(key) - OptionKeys.data())];
    };
    VersionTexts texts = VersionTextsOf(s.Identity[IdentityField::MakerKeyName],
                                        s.Identity[IdentityField::ProductTitle]);
    if (left("company")) s.Company = std::move(texts.Company);
    if (left("product")) s.Product = std::move(texts.Product);
    if (left("description")) s.Description = std::move(texts.Description);
}

bool HasControl(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

const OptionKey* FindSettingKey(std::string_view key) {
    for (const OptionKey& k : OptionKeys)
        if (k.Key == key) return &k;
    return nullptr;
}

std::optional<std::array<uint16_t, 4>> ParseVersion(const std::string& text) {
    std::array<uint16_t, 4> parts{};
    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t end = text.find('.', at);
        const std::string part =
            text.substr(at, (end == std::string::npos ? text.size() : end) - at);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        if ((i < 3) != (end != std::string::npos)) return std::nullopt;
        if (part.size() > 5 || std::stoul(part) > 65535) return std::nullopt;
        parts[i] = static_cast<uint16_t>(std::stoul(part));
        at = end + 1;
    }
    return parts;
}

namespace {

// Why `text` cannot reach the updater as `encoded`, its code page 932 form:
// invalid UTF-8, a control character, a character without a code there.
std::optional<std::string> EncodingProblem(const std::string& text, const Cp932Result& encoded) {
    if (encoded.Error == Cp932Result::Fault::InvalidUtf8)
        return "is not valid UTF-8 (at byte " + std::to_string(encoded.ErrorAt) + ")";
    if (HasControl(text)) return std::string("holds a control character");
    if (encoded.Error == Cp932Result::Fault::Unencodable) {
        std::string reason = Quoted(text) +
                             " holds a character code page 932 (Shift-JIS) cannot encode, " +
                             CodePoint(encoded.Rejected);
        for (const LookAlike& l : LookAlikes)
            if (l.Typed == encoded.Rejected) reason += std::string("; write ") + l.Instead;
        return reason;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> TextProblem(const std::string& text) {
    const Cp932Result encoded = Utf8ToCp932(text);
    if (auto problem = EncodingProblem(text, encoded)) return problem;
    if (encoded.Bytes.size() > MaxTextBytes)
        return "is longer than " + std::to_string(MaxTextBytes) + " bytes in code page 932 (" +
               std::to_string(encoded.Bytes.size()) + ")";
    return std::nullopt;
}

std::optional<std::string> NameProblem(IdentityField field, const std::string& name) {
    if (name.empty()) return std::string("is empty");
    const Cp932Result encoded = Utf8ToCp932(name);
    if (auto problem = EncodingProblem(name, encoded)) return problem;
    const NameFault fault = CheckName(field, encoded.Bytes);
    if (fault != NameFault::None) return Quoted(name) + " " + NameFaultReason(field, fault);
    return std::nullopt;
}

std::vector<std::string> Refusals(const MakerOptions& s) {
    std::vector<std::string> refusals;
    const auto refuse = [&](const char* option, const std::string& reason) {
        refusals.push_back(std::string(option) + ": " + reason);
    };

    const std::string& version = s.Version;
    if (!ParseVersion(version)) {
        const bool shaped = version.find_first_not_of("0123456789.") == std::string::npos &&
                            std::count(version.begin(), version.end(), '.') == 3 &&
                            version.find("..") == std::string::npos && version.front() != '.' &&
                            version.back() != '.';
        refuse("--product-version", Quoted(version) + (shaped ? ": a number is outside 0 to 65535"
                                                              : " is not four numbers A.B.C.D"));
    }

    const MakerIdentity& id = s.Identity;
    const NamedText texts[] = {
        {"--company", &s.Company, true},
        {"--product", &s.Product, true},
        {"--description", &s.Description, true},
        {"--copyright", &s.Copyright, false},
    };
    for (const NamedText& t : texts) {
        if (t.Value->empty()) {
            if (t.Name) refuse(t.Option, "is empty");
        } else if (const auto problem = TextProblem(*t.Value)) {
            refuse(t.Option, *problem);
        }
    }

    // Each name of identity/IdentityFields.def, by its option.
    for (const IdentityFieldInfo& info : IdentityFields)
        if (info.Kind == FieldKind::Name)
            if (const auto problem = NameProblem(info.Field, id[info.Field]))
                refuse(("--" + std::string(info.Key)).c_str(), *problem);

    if (!s.Timestamp.empty()) {
        const std::string& url = s.Timestamp;
        const size_t scheme = url.starts_with("http://") ? 7 : url.starts_with("https://") ? 8 : 0;
        if (scheme == 0 || url.size() == scheme ||
            url.find_first_of(" \t\r\n") != std::string::npos)
            refuse("--timestamp", Quoted(url) + " is not an http:// or https:// URL");
        else if (s.Certificate.empty())
            refuse("--timestamp", "is given, but --sign is not");
    }
    return refusals;
}
