// The updater window's pure rules: centring, the banner gradient, the
// target path with its separator rule, and the exit code of a run.
#include "app/UpdaterLogic.h"

#include <gtest/gtest.h>

namespace {

TEST(CentredOrigin, TruncatesTowardZeroOnBothSidesOfTheScreen) {
    struct Case {
        int Screen, Window, Origin;
        const char* Catches;
    };
    const Case cases[] = {
        {599, 618, -9, "a floor halving or an arithmetic shift (-10)"},
        {617, 618, 0, "a floor halving or an arithmetic shift (-1)"},
        {1025, 618, 203, "rounding the half up (204)"},
        {618, 1025, -203, "a halving that is not symmetric about zero (-204)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CentredOrigin(c.Screen, c.Window), c.Origin) << c.Catches;
}

TEST(BannerRowColor, BlueOnlyFallingFromFullToOne) {
    EXPECT_EQ(BannerRowColor(0, 193), 0xFF0000);
    EXPECT_EQ(BannerRowColor(96, 193), 128 << 16);
    EXPECT_EQ(BannerRowColor(192, 193), 1 << 16);

    int previous = 256;
    for (int row = 0; row < 193; ++row) {
        const int32_t color = BannerRowColor(row, 193);
        ASSERT_EQ(color & 0x00FFFF, 0) << "row " << row << " has red or green";
        const int blue = color >> 16;
        EXPECT_LE(blue, previous) << "row " << row;
        EXPECT_GE(blue, 1) << "row " << row;
        previous = blue;
    }
}

TEST(TargetPath, InsertsOneSeparatorWhereTheDirectoryHasNone) {
    struct Case {
        const wchar_t* GameDir;
        const wchar_t* Target;
    };
    // ソ is 83 5C and 表 is 95 5C in code page 932, and U+30BD and U+8868 in
    // UTF-16: no separator in either form. The directories outside code
    // page 932 are joined as they are.
    const Case cases[] = {
        {L"C:\\Games\\X\\", L"C:\\Games\\X\\zq_scr2.mbl"},
        {L"C:\\Games\\X", L"C:\\Games\\X\\zq_scr2.mbl"},
        {L"C:/Games/X/", L"C:/Games/X/zq_scr2.mbl"},
        {L"C:\\", L"C:\\zq_scr2.mbl"},
        {L"C:", L"C:\\zq_scr2.mbl"},
        {L"C:\\ソ", L"C:\\ソ\\zq_scr2.mbl"},
        {L"C:\\表", L"C:\\表\\zq_scr2.mbl"},
        {L"C:\\ソ\\", L"C:\\ソ\\zq_scr2.mbl"},
        {L"C:\\ソフト", L"C:\\ソフト\\zq_scr2.mbl"},
        {L"C:\\ｿ\\", L"C:\\ｿ\\zq_scr2.mbl"},
        {L"C:\\Zoë", L"C:\\Zoë\\zq_scr2.mbl"},
        {L"C:\\Łódź\\", L"C:\\Łódź\\zq_scr2.mbl"},
        {L"C:\\🎮", L"C:\\🎮\\zq_scr2.mbl"},
        {L" ", L" \\zq_scr2.mbl"},
        {L"", L"zq_scr2.mbl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TargetPath(c.GameDir, L"zq_scr2.mbl"), c.Target);
}

TEST(RunExitCode, TwoOnlyForAFailedUpdateOrAnErrorAtTheEntry) {
    struct Case {
        bool Started, Completed, EntryError;
        int Code;
    };
    const Case cases[] = {
        {false, false, false, 0}, // closed without starting, or not installed
        {true, true, false, 0},   // the update made
        {true, false, false, 2},  // the update failed
        {false, false, true, 2},  // the window could not be made
        {true, true, true, 2},    // an error after a finished update still reached the entry
        {true, false, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunExitCode(c.Started, c.Completed, c.EntryError), c.Code)
            << "started " << c.Started << ", completed " << c.Completed << ", entry error "
            << c.EntryError;
}

} // namespace
