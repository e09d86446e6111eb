// The application object's text rules and the drawing surface's font rules.
#include "classlib/forms/ApplicationText.h"
#include "classlib/forms/Graphics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The logical font the system made for `font`, as drawing would select it.
LOGFONTA MadeFont(const TFont& font) {
    HFONT handle = CreateFontHandle(font);
    LOGFONTA made{};
    const int copied = GetObjectA(handle, sizeof made, &made);
    DeleteObject(handle);
    EXPECT_EQ(copied, static_cast<int>(sizeof made));
    return made;
}

TEST(ApplicationTitle, FileNameCutAtFirstDotRestLowered) {
    struct Case {
        const char* Path;
        const char* Title;
    };
    const Case cases[] = {
        {"C:\\Tools\\update.exe", "update"},
        {"C:\\Tools\\UPDATE.EXE", "Update"},
        {"Z:/tmp/Patch.Tool.exe", "Patch"},
        {"C:\\x\\NODOT", "Nodot"},
        {"C:\\x\\.exe", ""},
        {"update.exe", "update"},
        {"C:update.exe", "update"},
        // Directory names with trail bytes 0x5C (ソ) are skipped whole.
        {"C:\\ソフト\\UPDATE.EXE", "Update"},
        // A name ending in ソ keeps it; a byte-wise scan would see "\".
        {"C:\\x\\ソ.exe", "ソ"},
        // ア is 83 41: its trail byte looks like 'A' and must not be lowered.
        {"C:\\x\\Xア.EXE", "Xア"},
        {"C:\\x\\アUP.exe", "アup"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationTitle(c.Path), c.Title) << c.Path;
}

TEST(ErrorBoxText, AppendsDotWhenLastCharacterSortsAfterDot) {
    struct Case {
        const char* Message;
        const char* Text;
    };
    const Case cases[] = {
        {"", ""},
        {"failed", "failed."},
        {"failed.", "failed."},
        {"failed!", "failed!"},
        {"a-", "a-"},
        {"a/", "a/."},
        {"(1)", "(1)"},
        {"1", "1."},
        {"'GameDir' のデータ型が不正です", "'GameDir' のデータ型が不正です."},
        {"ｿ", "ｿ."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorBoxText(c.Message), c.Text) << c.Message;
}

// The error box's lines: a path without spaces wider than a line breaks
// after a separator, so the box keeps its width on a small screen; narrower
// runs and text with spaces stay as they are. Double-width characters count
// two.
TEST(BrokenIntoLines, BreaksRunsWiderThanALineAfterTheirLastSeparator) {
    const std::wstring line(BoxLineWidth, L'x');
    const std::wstring kanji(BoxLineWidth / 2, L'漢');
    const std::wstring deep = L"C:\\" + std::wstring(130, L'd') + L"\\" + std::wstring(20, L'e') +
                              L"\\zq_scr2.mbl";
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring lines;
    };
    const Case cases[] = {
        {"short", L"C:\\Games\\Zoë\\zq_scr2.mbl を作成できません",
         L"C:\\Games\\Zoë\\zq_scr2.mbl を作成できません"},
        {"a run of exactly a line", line, line},
        {"one more, no separator", line + L"y", line + L"\ny"},
        {"double-width characters of exactly a line", kanji, kanji},
        {"one double-width more", kanji + L"字", kanji + L"\n字"},
        {"spaces end runs", line + L" " + line, line + L" " + line},
        {"after the last separator within the line",
         L"C:\\" + std::wstring(80, L'a') + L"\\" + std::wstring(50, L'b'),
         L"C:\\" + std::wstring(80, L'a') + L"\\\n" + std::wstring(50, L'b')},
        {"a double-width path",
         L"C:\\" + std::wstring(40, L'長') + L"\\" + std::wstring(30, L'長'),
         L"C:\\" + std::wstring(40, L'長') + L"\\\n" + std::wstring(30, L'長')},
        // A directory name wider than a line: after the separator before it,
        // then at the line.
        {"a name wider than a line", deep,
         L"C:\\\n" + std::wstring(120, L'd') + L"\n" + std::wstring(10, L'd') + L"\\" +
             std::wstring(20, L'e') + L"\\zq_scr2.mbl"},
        // An emoji is two units; the line never ends between them.
        {"surrogate pair at the end of a line", std::wstring(119, L'x') + L"🎮z",
         std::wstring(119, L'x') + L"\n🎮z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrokenIntoLines(c.text), c.lines) << c.name;
}

TEST(DefaultCanvasFont, JapaneseFaceOnlyOnAJapaneseSystem) {
    struct Case {
        bool Dbcs;
        uint8_t SystemCharset;
        const char* Face;
        uint8_t Charset;
    };
    const Case cases[] = {
        {true, SHIFTJIS_CHARSET, "ＭＳ Ｐゴシック", SHIFTJIS_CHARSET},
        {false, SHIFTJIS_CHARSET, "MS Sans Serif", DEFAULT_CHARSET},
        {true, ANSI_CHARSET, "MS Sans Serif", DEFAULT_CHARSET},
        {true, HANGEUL_CHARSET, "MS Sans Serif", DEFAULT_CHARSET},
    };
    for (const Case& c : cases) {
        const TFont font = DefaultCanvasFont(c.Dbcs, c.SystemCharset);
        EXPECT_EQ(font.Name, c.Face) << c.Dbcs << " " << int{c.SystemCharset};
        EXPECT_EQ(font.Charset, c.Charset);
        // What the canvas draws with: that face, regular, no style.
        const LOGFONTA made = MadeFont(font);
        EXPECT_STREQ(made.lfFaceName, c.Face);
        EXPECT_EQ(made.lfCharSet, c.Charset);
        EXPECT_EQ(made.lfWeight, FW_NORMAL);
        EXPECT_FALSE(made.lfItalic || made.lfUnderline || made.lfStrikeOut);
    }
}

TEST(CreateFontHandle, EveryStyleReachesTheFont) {
    struct Case {
        TFontStyles Style;
        LONG Weight;
        bool Italic, Underline, StrikeOut;
    };
    const Case cases[] = {
        {0, FW_NORMAL, false, false, false},
        {fsBold, FW_BOLD, false, false, false},
        {fsItalic, FW_NORMAL, true, false, false},
        {fsUnderline, FW_NORMAL, false, true, false},
        {fsStrikeOut, FW_NORMAL, false, false, true},
        {fsBold | fsItalic | fsUnderline | fsStrikeOut, FW_BOLD, true, true, true},
    };
    for (const Case& c : cases) {
        TFont font;
        font.Name = "ＭＳ Ｐゴシック";
        font.Height = -15;
        font.Charset = SHIFTJIS_CHARSET;
        font.Style = c.Style;
        const LOGFONTA made = MadeFont(font);
        EXPECT_EQ(made.lfWeight, c.Weight) << int{c.Style};
        EXPECT_EQ(made.lfItalic != 0, c.Italic) << int{c.Style};
        EXPECT_EQ(made.lfUnderline != 0, c.Underline) << int{c.Style};
        EXPECT_EQ(made.lfStrikeOut != 0, c.StrikeOut) << int{c.Style};
        EXPECT_EQ(made.lfHeight, -15);
        EXPECT_EQ(made.lfCharSet, SHIFTJIS_CHARSET);
        EXPECT_STREQ(made.lfFaceName, "ＭＳ Ｐゴシック");
    }
}

} // namespace
