// Pins the character set of the Windows build: narrow literals must be code
// page 932 and resource scripts must reach windres as code page 932, or every
// Japanese text the user sees turns to garbage. Expected bytes are spelt out
// in hex, and the UTF-16 forms (u"", which no charset flag touches) are the
// independent reference.
#include "classlib/Texts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const char* text) {
    const std::string s(text);
    return {s.begin(), s.end()};
}

std::u16string FromCodePage932(const std::string& text) {
    const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<wchar_t*>(wide.data()), n);
    return wide;
}

TEST(Charset, NarrowLiteralsAreShiftJisBytes) {
    EXPECT_EQ(Bytes("クォルリス"), (std::vector<unsigned char>{0x83, 0x4E, 0x83, 0x48, 0x83, 0x8B,
                                                               0x83, 0x8A, 0x83, 0x58}));
    // リ is 83 8A and ソ is 83 5C: the trailing backslash byte must survive.
    EXPECT_EQ(Bytes(Texts::ResourceNotFound),
              (std::vector<unsigned char>{0x25, 0x73, 0x20, 0x83, 0x8A, 0x83, 0x5C, 0x81, 0x5B,
                                          0x83, 0x58, 0x82, 0xAA, 0x8C, 0xA9, 0x82, 0xC2, 0x82,
                                          0xA9, 0x82, 0xE8, 0x82, 0xDC, 0x82, 0xB9, 0x82, 0xF1}));
}

TEST(Charset, LibraryTextsDecodeAsCodePage932) {
    struct Case {
        const char* narrow;
        std::u16string wide;
    };
    const Case cases[] = {
        {Texts::ReadError, u"ストリームからの読み込みエラー"},
        {Texts::WriteError, u"ストリームへの書き込みエラー"},
        {Texts::FileCreateError, u"ファイル %s を作成できません"},
        {Texts::ResourceNotFound, u"%s リソースが見つかりません"},
        {Texts::RegistryInvalidType, u"'%s' のデータ型が不正です"},
        {Texts::RegistryGetDataFailed, u"'%s' の取得に失敗しました"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromCodePage932(c.narrow), c.wide);
}

TEST(Charset, RunnerGivesAnsiCodePage932) {
    EXPECT_EQ(GetACP(), 932u);
}

// charset_test.rc holds these texts in UTF-8; they must arrive as code page
// 932 in raw data and as the right characters in a string table.
TEST(Charset, ResourceScriptsAreCompiledAsCodePage932) {
    const HINSTANCE self = GetModuleHandleA(nullptr);
    wchar_t wide[64] = {};
    ASSERT_GT(LoadStringW(self, 1, wide, 64), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"ソフト表示\\です");

    char narrow[64] = {};
    ASSERT_GT(LoadStringA(self, 1, narrow, 64), 0);
    EXPECT_STREQ(narrow, "ソフト表示\\です");

    HRSRC info = FindResourceA(self, "CHARSET", MAKEINTRESOURCEA(10));
    ASSERT_NE(info, nullptr);
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(self, info)));
    // ソ is 83 5C and 表 is 95 5C, without a terminating NUL.
    EXPECT_EQ(std::vector<unsigned char>(data, data + SizeofResource(self, info)),
              (std::vector<unsigned char>{0x83, 0x5C, 0x95, 0x5C}));
}

} // namespace
