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

AnsiString ErrorBoxText(const AnsiString& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

AnsiString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const Exception& error) {
        return error.Message;
    } catch (const std::bad_alloc&) {
        return Texts::OutOfMemory;
    } catch (...) {
        return Texts::UnexpectedError;
    }
}
