#include "tools/pe/Utf16.h"

#include "identity/Utf8.h"
#include "tools/pe/PeImage.h"

namespace pe {

namespace {

[[noreturn]] void NotUtf8(std::string_view text, size_t at) {
    throw EPeError("not valid UTF-8 at byte " + std::to_string(at + 1) + " of \"" +
                   std::string(text) + "\"");
}

} // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = DecodeUtf8(text, i);
        if (!c) NotUtf8(text, i);
        if (*c < 0x10000) {
            out.push_back(static_cast<char16_t>(*c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace pe
