#include "tools/mkupdater/TextsFile.h"

#include "identity/Cp932.h"
#include "identity/IdentityFields.h"
#include "identity/Utf8.h"
#include "tools/mkupdater/MakerOptions.h"

#include <algorithm>

namespace {

constexpr std::string_view Blank = " \t";

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(Blank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blank) - first + 1);
}

// A value as written after "=": quoted, or up to a comment. Raises
// TextsError for a quote left open or followed by more than a comment.
std::string ValueOf(std::string_view afterEquals, size_t line, std::string_view key) {
    const std::string_view written = Trimmed(afterEquals);
    if (!written.starts_with('"')) {
        for (size_t at = 1; at < afterEquals.size(); ++at)
            if (afterEquals[at] == '#' && Blank.find(afterEquals[at - 1]) != std::string_view::npos)
                return std::string(Trimmed(afterEquals.substr(0, at)));
        return std::string(written);
    }
    std::string value;
    for (size_t at = 1; at < written.size(); ++at) {
        const char c = written[at];
        if (c == '\\' && at + 1 < written.size() &&
            (written[at + 1] == '"' || written[at + 1] == '\\')) {
            value += written[++at];
        } else if (c == '"') {
            const std::string_view rest = Trimmed(written.substr(at + 1));
            if (!rest.empty() && rest.front() != '#')
                throw TextsError{line, std::string(key) + ": holds " + std::string(rest) +
                                           " after its closing quote (a comment starts with #)"};
            return value;
        } else {
            value += c;
        }
    }
    throw TextsError{line, std::string(key) +
                               ": has no closing quote: a quoted value ends on its line with \""};
}

// UTF-16 without a byte-order mark, as some editors save it: text that is
// mostly ASCII has a NUL in every other byte, on one side.
bool LooksUtf16(std::string_view content) {
    size_t nuls[2] = {0, 0};
    for (size_t at = 0; at < content.size(); ++at)
        if (content[at] == '\0') ++nuls[at % 2];
    for (size_t side = 0; side < 2; ++side)
        if (nuls[side] >= 2 && nuls[side] * 4 >= content.size() / 2 &&
            nuls[1 - side] * 4 <= nuls[side])
            return true;
    return false;
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string Placeholder() {
    return {reinterpret_cast<const char*>(TitlePlaceholder.data()), TitlePlaceholder.size()};
}

} // namespace

std::string_view KeyOf(IdentityField field) {
    return InfoOf(field).Key;
}

std::optional<std::string> EncodingProblem(std::string_view content) {
    if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF") || LooksUtf16(content))
        return "is UTF-16; save it as UTF-8";
    if (content.starts_with(ByteOrderMark) || !FirstInvalidUtf8(content)) return std::nullopt;
    if (Cp932ToUtf8(content)) return "looks like Shift-JIS; save it as UTF-8";
    return std::nullopt;
}

std::optional<std::string> PlaceholderProblem(std::string_view text) {
    const std::string known = Placeholder();
    for (size_t open = text.find('{'); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
        const size_t close = text.find('}', open);
        if (close == std::string_view::npos) break;
        const std::string_view found = text.substr(open, close - open + 1);
        if (found != known)
            return "holds the placeholder " + std::string(found) + ", which is none; the one a " +
                   "text may hold is " + known + ", the product title";
        open = close;
    }
    return std::nullopt;
}

std::vector<KeyValueLine> ReadKeyValueLines(std::string_view content) {
    if (const auto problem = EncodingProblem(content)) throw TextsError{0, *problem};
    if (content.starts_with(ByteOrderMark)) content.remove_prefix(ByteOrderMark.size());
    if (const size_t nul = content.find('\0'); nul != std::string_view::npos) {
        const auto before = content.substr(0, nul);
        throw TextsError{size_t(std::count(before.begin(), before.end(), '\n')) + 1,
                         "holds a NUL byte"};
    }
    std::vector<KeyValueLine> lines;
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
        lines.push_back({number, key, ValueOf(line.substr(equals + 1), number, key)});
    }
    return lines;
}

TextLines ReadTexts(std::string_view content, MakerIdentity& identity, const OtherKey& other) {
    TextLines lines{};
    for (const KeyValueLine& line : ReadKeyValueLines(content)) {
        const std::optional<IdentityField> field = FieldOfKey(line.Key);
        if ((!field || IsNameField(*field)) && other) {
            other(line.Line, line.Key, line.Value);
            continue;
        }
        if (!field || IsNameField(*field)) {
            std::string keys;
            for (const IdentityFieldInfo& info : IdentityFields)
                if (info.Kind == FieldKind::Text)
                    keys += (keys.empty() ? "" : ", ") + std::string(info.Key);
            if (const auto problem = TextProblem(line.Key))
                throw TextsError{line.Line, "the key " + *problem};
            throw TextsError{line.Line, "unknown key \"" + line.Key + "\" (the keys: " + keys +
                                            (field ? "; " + line.Key + " is an option" : "") + ")"};
        }
        size_t& from = lines[size_t(*field)];
        if (from != 0)
            throw TextsError{line.Line, line.Key + " is given twice, first on line " +
                                            std::to_string(from)};
        if (const auto problem = TextProblem(line.Value))
            throw TextsError{line.Line, line.Key + ": " + *problem};
        if (const auto problem = PlaceholderProblem(line.Value))
            throw TextsError{line.Line, line.Key + ": " + *problem};
        identity[*field] = line.Value;
        from = line.Line;
    }
    return lines;
}

std::string WrittenValue(const std::string& value) {
    const bool quoted = !value.empty() &&
                        (Blank.find(value.front()) != std::string::npos ||
                         Blank.find(value.back()) != std::string::npos || value.front() == '"' ||
                         value.front() == '#' || value.find(" #") != std::string::npos ||
                         value.find("\t#") != std::string::npos);
    if (!quoted) return value;
    std::string written = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') written += '\\';
        written += c;
    }
    return written + "\"";
}

std::string WrittenLine(std::string_view key, const std::string& value) {
    return std::string(key) + (value.empty() ? " =\n" : " = " + WrittenValue(value) + "\n");
}

std::string WriteTexts(const MakerIdentity& identity) {
    std::string out =
        "# The updater's window texts, for mkupdater --texts FILE: UTF-8 lines\n"
        "# \"key = value\". A key left out keeps its default; spaces around the\n"
        "# value are dropped; # after a space starts a comment, and a value that\n"
        "# holds \" #\" or spaces at its ends is written in double quotes, with \\\" for\n"
        "# a quote in it and \\\\ for a backslash. " + Placeholder() +
        " stands for the product title (--product-title).\n"
        "# Every text must be encodable in code page 932 (Shift-JIS).\n";
    for (const IdentityFieldInfo& info : IdentityFields) {
        if (info.Kind != FieldKind::Text) continue;
        out += "# " + std::string(info.About) + "\n";
        out += WrittenLine(info.Key, identity[info.Field]);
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
