// The version block mkupdater writes, read back as --show and a project made
// from an updater read it: what the maker set comes back as it was given.
#include "tools/mkupdater/UpdaterImage.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionBlock, TheMakersValuesReadBack) {
    VersionBlock block;
    block.Version = {2, 3, 40000, 65535};
    block.Company = "ソフト工房";
    block.Product = "星の記録";
    block.Description = "星の記録 アップデーター";
    for (const std::string copyright : {"", "(C) 2026 ソフト工房 🎮"}) {
        block.Copyright = copyright;
        const pe::VersionInfo info = pe::ReadVersionBlock(UpdaterVersionResource(block).Data);
        const auto back = MakersVersionBlock(info);
        ASSERT_TRUE(back) << copyright;
        EXPECT_EQ(back->Version, block.Version);
        EXPECT_EQ(back->Company, block.Company);
        EXPECT_EQ(back->Product, block.Product);
        EXPECT_EQ(back->Description, block.Description);
        EXPECT_EQ(back->Copyright, copyright);
        EXPECT_EQ(info.String("LegalCopyright") != nullptr, !copyright.empty());
        // What every updater's block holds besides.
        EXPECT_EQ(info.Language, 0x0411);
        EXPECT_EQ(info.CodePage, 932);
        EXPECT_EQ(*info.String("FileVersion"), "2.3.40000.65535");
        EXPECT_EQ(*info.String("OriginalFilename"), "update.exe");
    }
}

TEST(VersionBlock, OneWithoutTheMakersStringsIsNotAnUpdatersBlock) {
    pe::VersionInfo info = UpdaterVersionInfo(DefaultVersionBlock());
    for (const char* key : {"CompanyName", "ProductName", "FileDescription"}) {
        pe::VersionInfo without = info;
        std::erase_if(without.Strings, [&](const auto& s) { return s.first == key; });
        EXPECT_FALSE(MakersVersionBlock(without)) << key;
    }
    EXPECT_TRUE(MakersVersionBlock(info));
}

} // namespace
