#include "tools/cli/Win32Files.h"

namespace cli {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string WindowsReason(DWORD error) {
    constexpr DWORD flags =
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    wchar_t text[512];
    // The tools speak English; the system's own language is the fallback
    // where it has no English table.
    DWORD length =
        FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text,
                       ARRAYSIZE(text), nullptr);
    if (length == 0)
        length = FormatMessageW(flags, nullptr, error, 0, text, ARRAYSIZE(text), nullptr);
    if (length == 0) return "error " + std::to_string(error);
    std::wstring reason(text, length);
    while (!reason.empty() && (reason.back() == L' ' || reason.back() == L'.' ||
                               reason.back() == L'\r' || reason.back() == L'\n'))
        reason.pop_back();
    return Utf8(reason);
}

} // namespace cli
