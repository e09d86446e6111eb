#include "classlib/forms/ApplicationText.h"

#include "classlib/Exceptions.h"
#include "classlib/Mbcs.h"
#include "classlib/Texts.h"

#include <new>

AnsiString ApplicationTitle(const AnsiString& modulePath) {
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < modulePath.size(); ++i) {
        const auto b = static_cast<unsigned char>(modulePath[i]);
        if (mbcs::IsLeadByte(b)) {
            ++i;
        } else if (b == '\\' || b == '/' || b == ':') {
            nameStart = i + 1;
        }
    }
    AnsiString title = modulePath.substr(nameStart);
    // A trail byte is never '.', so the first '.' byte is a real dot.
    if (const auto dot = title.find('.'); dot != AnsiString::npos) title.resize(dot);

    bool first = true;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto b = static_cast<unsigned char>(title[i]);
        if (mbcs::IsLeadByte(b)) {
            ++i;
        } else if (!first && b >= 'A' && b <= 'Z') {
            title[i] = static_cast<char>(b - 'A' + 'a');
        }
        first = false;
    }
    return title;
}

namespace {

// A character's width in half-widths: two for the double-width blocks (and
// one for each unit of a surrogate pair), one for any other.
std::size_t HalfWidths(wchar_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6);
    return wide ? 2 : 1;
}

} // namespace

std::wstring BrokenIntoLines(const std::wstring& text) {
    std::wstring lines;
    std::size_t run = 0;   // where the current run without a break starts in `lines`
    std::size_t width = 0; // its width so far
    for (const wchar_t c : text) {
        lines += c;
        if (c == L' ' || c == L'\n' || c == L'\r' || c == L'\t') {
            run = lines.size();
            width = 0;
            continue;
        }
        width += HalfWidths(c);
        if (width <= BoxLineWidth) continue;
        // Wider than a line: it ends after the run's last separator, or
        // before this character.
        std::size_t end = lines.find_last_of(L"\\/", lines.size() - 2);
        end = end == std::wstring::npos || end < run ? lines.size() - 1 : end + 1;
        if (end > run && lines[end] >= 0xDC00 && lines[end] <= 0xDFFF) --end;
        lines.insert(end, 1, L'\n');
        run = end + 1;
        width = 0;
        for (std::size_t i = run; i < lines.size(); ++i)
            width += HalfWidths(lines[i]);
    }
    return lines;
}

Exception CurrentException() {
    try {
        throw;
    } catch (const Exception& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return Exception(Texts::OutOfMemory);
    } catch (...) {
        return Exception(Texts::UnexpectedError);
    }
}

AnsiString CurrentExceptionMessage() {
    return CurrentException().Message;
}
