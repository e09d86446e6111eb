#include "tools/mkupdater/TextsFile.h"

#include "identity/Cp932.h"
#include "tools/mkupdater/Settings.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::string_view KeyOf(IdentityField field) {
    for (const TextKey& k : TextKeys)
        if (k.Field == field) return k.Key;
    return {};
}

TextLines ReadTexts(std::string_view content, MakerIdentity& identity, const OtherKey& other) {
    TextLines lines{};
    if (content.starts_with(ByteOrderMark)) content.remove_prefix(ByteOrderMark.size());
    size_t number = 0;
    while (!content.empty()) {
        ++number;
        const size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;

        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) throw TextsError{number, "is not \"key = value\""};
        const std::string key(Trimmed(line.substr(0, equals)));
        const std::string value(Trimmed(line.substr(equals + 1)));
        const TextKey* known = nullptr;
        for (const TextKey& k : TextKeys)
            if (k.Key == key) known = &k;
        if (!known && other) {
            other(number, key, value);
            continue;
        }
        if (!known) {
            std::string keys;
            for (const TextKey& k : TextKeys)
                keys += (keys.empty() ? "" : ", ") + std::string(k.Key);
            if (const auto problem = TextProblem(key))
                throw TextsError{number, "the key " + *problem};
            throw TextsError{number, "unknown key \"" + key + "\" (the keys: " + keys + ")"};
        }
        const size_t field = size_t(known->Field);
        if (lines[field] != 0)
            throw TextsError{number, key + " is given twice, first on line " +
                                         std::to_string(lines[field])};
        if (const auto problem = TextProblem(value))
            throw TextsError{number, key + ": " + *problem};
        identity.Fields[field] = value;
        lines[field] = number;
    }
    return lines;
}

std::string WriteTexts(const MakerIdentity& identity) {
    std::string out =
        "# The updater's window texts, for mkupdater --texts FILE: UTF-8 lines\n"
        "# \"key = value\". A key left out keeps its default; spaces around the\n"
        "# value are dropped. {title} stands for the product title (--product-title).\n"
        "# Every text must be encodable in code page 932 (Shift-JIS).\n";
    for (const TextKey& k : TextKeys) {
        if (k.Field == IdentityField::Banner1)
            out += "# The banner: five lines, each about 36 full-width characters at most.\n";
        if (k.Field == IdentityField::NotInstalledMessage)
            out += "# The box shown when the game is not installed, and its caption.\n";
        if (k.Field == IdentityField::CompletionMessage)
            out += "# The box shown when the update is done.\n";
        out += std::string(k.Key) + " = " + identity[k.Field] + "\n";
    }
    return out;
}

std::optional<unsigned> BannerOverflow(const std::string& shown) {
    unsigned width = 0;
    for (size_t at = 0; at < shown.size(); ++at) {
        const auto byte = static_cast<unsigned char>(shown[at]);
        const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        if (lead) ++at;
        width += lead ? 16 : 8;
    }
    if (BannerLeft + width <= BannerWidth) return std::nullopt;
    return width;
}
