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

std::wstring BrokenIntoLines(const std::wstring& text) {
    std::wstring lines;
    std::size_t run = 0; // where the current run without a break starts in `lines`
    for (const wchar_t c : text) {
        lines += c;
        if (c == L' ' || c == L'\n' || c == L'\r' || c == L'\t') {
            run = lines.size();
            continue;
        }
        if (lines.size() - run <= BoxLineRun) continue;
        // One character too many: the line ends after the run's last
        // separator, or before this character.
        std::size_t end = lines.find_last_of(L"\\/", lines.size() - 2);
        if (end == std::wstring::npos || end < run) end = lines.size() - 2;
        ++end;
        if (end < lines.size() && lines[end] >= 0xDC00 && lines[end] <= 0xDFFF) --end;
        lines.insert(end, 1, L'\n');
        run = end + 1;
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
