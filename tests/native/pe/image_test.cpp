// The reader against what windres and the linker wrote, and the writer's
// layout: the resources as the last section, every other byte kept.
#include "tools/pe/PeImage.h"

#include "TestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace pe {
namespace {

using test::Fixture;
using test::Get32;
using test::ImageFacts;
using test::Slice;

Resource Make(ResourceKey type, ResourceKey name, uint16_t language, std::string data) {
    return {std::move(type), std::move(name), language, 0, {data.begin(), data.end()}};
}

std::string Text(const std::vector<uint8_t>& data) {
    return {data.begin(), data.end()};
}

std::vector<std::string> Keys(const std::vector<Resource>& resources) {
    auto key = [](const ResourceKey& k) {
        return k.IsName() ? std::string(k.Name.begin(), k.Name.end()) : "#" + std::to_string(k.Id);
    };
    std::vector<std::string> out;
    for (const auto& r : resources)
        out.push_back(key(r.Type) + "/" + key(r.Name) + "/" + std::to_string(r.Language));
    return out;
}

TEST(Image, ReadsTheTreeWindresWrote) {
    const Image image(Fixture("probe.exe"));
    // windres sorts as the loader needs, so directory order is the loader's.
    EXPECT_EQ(
        Keys(image.Resources()),
        (std::vector<std::string>{"#3/#1/1041", "#3/#2/1041", "#3/#3/1041", "#6/#1/1041",
                                  "#10/SCR2/1033", "#10/SCR2/1041", "#10/SCR2_CHK/1041",
                                  "#10/TFORM1/1041", "#10/#7/1041", "#14/#1/1041", "#16/#1/1041"}));
    EXPECT_EQ(Text(image.Resources()[5].Data), "payload");
    EXPECT_EQ(Text(image.Resources()[4].Data), "payload in English");
    EXPECT_EQ(image.Resources()[6].Data, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_FALSE(image.Signed());
}

TEST(Image, ChecksumIsTheLinkers) {
    for (const char* name : {"probe.exe", "tiny.exe"}) {
        const auto file = Fixture(name);
        const ImageFacts facts(file);
        ASSERT_NE(facts.CheckSum, 0u) << name;
        EXPECT_EQ(Checksum(file, facts.ChecksumOffset()), facts.CheckSum) << name;
    }
}

TEST(Checksum, FoldsCarriesAndAddsTheLength) {
    struct Case {
        std::vector<uint8_t> File;
        size_t Field;
        uint32_t Sum;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{0x01}, 8, 0x01 + 1},                     // an odd last byte
        {{0x34, 0x12}, 8, 0x1234 + 2},             // little-endian words
        {{0xFF, 0xFF, 0xFF, 0xFF}, 8, 0xFFFF + 4}, // 0x1FFFE folds to 0xFFFF
        {{0xFF, 0xFF, 0x01, 0x00}, 8, 0x0001 + 4}, // 0x10000 folds to 1
        {{1, 0, 9, 9, 9, 9, 2, 0}, 2, 3 + 8},      // the field counts as zero
        {{1, 9, 9, 9, 9, 0, 0, 0}, 1, 1 + 8},      // even at an odd offset
    };
    for (const auto& c : cases)
        EXPECT_EQ(Checksum(c.File, c.Field), c.Sum);
}

class Rewrite : public ::testing::TestWithParam<const char*> {};

TEST_P(Rewrite, ResourcesRoundTripAndTheBytesAreStable) {
    const Image image(Fixture(GetParam()));
    const auto once = image.WithResources(image.Resources());
    const Image again(once);
    EXPECT_EQ(Keys(again.Resources()), Keys(image.Resources()));
    for (size_t i = 0; i < image.Resources().size(); ++i) {
        EXPECT_EQ(again.Resources()[i].Data, image.Resources()[i].Data) << i;
        EXPECT_EQ(again.Resources()[i].CodePage, image.Resources()[i].CodePage) << i;
    }
    EXPECT_EQ(again.WithResources(again.Resources()), once);
}

TEST_P(Rewrite, TheOrderGivenDoesNotMatter) {
    const Image image(Fixture(GetParam()));
    auto resources = image.Resources();
    const auto expected = image.WithResources(resources);
    std::reverse(resources.begin(), resources.end());
    EXPECT_EQ(image.WithResources(resources), expected);
    std::rotate(resources.begin(), resources.begin() + 1, resources.end());
    EXPECT_EQ(image.WithResources(resources), expected);
}

// The layout rules, for a resource section that grows, shrinks and vanishes.
TEST_P(Rewrite, ResourcesBecomeTheLastSectionAndTheRestIsKept) {
    const auto original = Fixture(GetParam());
    const Image image(original);
    const ImageFacts before(original);
    auto grown = image.Resources();
    grown.push_back(Make(ResourceKey::Number(RtRcData), ResourceKey::Named(u"BIG"), 0x411,
                         std::string(100000, 'x')));
    for (const auto& resources : {grown, std::vector<Resource>{}, image.Resources()}) {
        const auto out = image.WithResources(resources);
        const ImageFacts after(out);
        ASSERT_EQ(after.Sections.size(), before.Sections.size());
        const auto& rsrc = after.Sections.back();
        EXPECT_EQ(rsrc.Name, ".rsrc");
        EXPECT_EQ(rsrc.PointerToRawData % after.FileAlignment, 0u);
        EXPECT_EQ(rsrc.PointerToRawData % 4096, rsrc.VirtualAddress % 4096); // mappable
        EXPECT_EQ(rsrc.SizeOfRawData % after.FileAlignment, 0u);
        EXPECT_GE(rsrc.SizeOfRawData, rsrc.VirtualSize);
        EXPECT_EQ(rsrc.VirtualAddress % after.SectionAlignment, 0u);
        EXPECT_EQ(rsrc.PointerToRawData + rsrc.SizeOfRawData, out.size());
        EXPECT_EQ(after.SizeOfImage,
                  (rsrc.VirtualAddress + rsrc.VirtualSize + after.SectionAlignment - 1) /
                      after.SectionAlignment * after.SectionAlignment);
        EXPECT_EQ(Get32(out, after.Directory(2)), rsrc.VirtualAddress);
        EXPECT_EQ(Get32(out, after.Directory(2) + 4), rsrc.VirtualSize);
        EXPECT_EQ(after.CheckSum, Checksum(out, after.ChecksumOffset()));
        // The linker's sum of the initialized sections' file sizes still holds.
        uint32_t initialized = 0;
        for (const auto& s : after.Sections)
            if (s.Characteristics & 0x40) initialized += s.SizeOfRawData;
        EXPECT_EQ(after.SizeOfInitializedData, initialized);

        // .reloc moved into .rsrc's place, its bytes and directory with it.
        const auto& oldReloc = before.Named(".reloc");
        const auto& reloc = after.Named(".reloc");
        EXPECT_EQ(reloc.VirtualAddress, before.Named(".rsrc").VirtualAddress);
        EXPECT_EQ(reloc.PointerToRawData, before.Named(".rsrc").PointerToRawData);
        EXPECT_EQ(Slice(out, reloc.PointerToRawData, reloc.SizeOfRawData),
                  Slice(original, oldReloc.PointerToRawData, oldReloc.SizeOfRawData));
        EXPECT_EQ(Get32(out, after.Directory(5)), reloc.VirtualAddress);
        EXPECT_EQ(rsrc.VirtualAddress,
                  (reloc.VirtualAddress + reloc.VirtualSize + after.SectionAlignment - 1) /
                      after.SectionAlignment * after.SectionAlignment);

        // Everything before the old resources is as it was, but the fields
        // the rewrite owns.
        auto masked = [&](std::vector<uint8_t> f, const ImageFacts& facts) {
            f.resize(before.Named(".rsrc").PointerToRawData);
            for (size_t at : {facts.ChecksumOffset(), facts.Optional + 56, facts.Optional + 8,
                              facts.Directory(2), facts.Directory(2) + 4, facts.Directory(5)})
                test::Set32(f, at, 0);
            const size_t moved = before.Sections.size() - 2;
            std::fill(f.begin() + std::ptrdiff_t(facts.SectionTable + 40 * moved),
                      f.begin() + std::ptrdiff_t(facts.SectionTable + 40 * (moved + 2)), 0);
            return f;
        };
        EXPECT_EQ(masked(out, after), masked(original, before));
    }
}

// A resource written by its own Append reads back as if it had been given,
// its data last in the file, and the layout rules hold as they do for one
// given whole.
TEST_P(Rewrite, AnAppendedResourceIsWrittenInPlaceLast) {
    const Image image(Fixture(GetParam()));
    const std::string big(100001, 'y');
    AppendedResource appended;
    appended.Type = ResourceKey::Number(RtRcData);
    appended.Name = ResourceKey::Named(u"BIG");
    appended.Language = 0x411;
    appended.CodePage = 932;
    appended.Reserve = big.size();
    size_t at = 0;
    appended.Append = [&](std::vector<uint8_t>& out) {
        at = out.size();
        out.insert(out.end(), big.begin(), big.end());
    };
    const auto out = image.WithResources(image.Resources(), &appended);
    EXPECT_EQ(Text(Slice(out, at, big.size())), big);

    auto given = image.Resources();
    given.push_back(Make(appended.Type, appended.Name, 0x411, big));
    given.back().CodePage = 932;
    const Image back(out);
    EXPECT_EQ(Keys(back.Resources()), Keys(Image(image.WithResources(given)).Resources()));
    for (const Resource& r : back.Resources())
        if (r.Name == appended.Name) {
            EXPECT_EQ(Text(r.Data), big);
            EXPECT_EQ(r.CodePage, 932u);
        }
    const ImageFacts after(out);
    const auto& rsrc = after.Sections.back();
    EXPECT_EQ(rsrc.Name, ".rsrc");
    EXPECT_EQ(rsrc.VirtualSize, at + big.size() - rsrc.PointerToRawData);
    EXPECT_EQ(rsrc.PointerToRawData + rsrc.SizeOfRawData, out.size());
    EXPECT_EQ(after.SizeOfImage, back.SizeOfImage());
    EXPECT_EQ(after.SizeOfImage,
              (rsrc.VirtualAddress + rsrc.VirtualSize + after.SectionAlignment - 1) /
                  after.SectionAlignment * after.SectionAlignment);
    EXPECT_EQ(after.CheckSum, Checksum(out, after.ChecksumOffset()));
}

TEST(Image, WhatAppendRaisesPropagates) {
    const Image image(Fixture("tiny.exe"));
    AppendedResource appended;
    appended.Type = ResourceKey::Number(RtRcData);
    appended.Name = ResourceKey::Named(u"BIG");
    appended.Append = [](std::vector<uint8_t>&) { throw std::runtime_error("too large"); };
    EXPECT_THROW(image.WithResources(image.Resources(), &appended), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Rewrite, ::testing::Values("probe.exe", "tiny.exe"));

TEST(Image, DirectoryIsSortedAsTheLoaderSearchesIt) {
    const Image image(Fixture("tiny.exe"));
    const ResourceKey rcdata = ResourceKey::Number(RtRcData);
    const std::vector<Resource> given = {
        Make(rcdata, ResourceKey::Number(5), 0x411, "5"),
        Make(rcdata, ResourceKey::Named(u"b"), 0x411, "b"),
        Make(ResourceKey::Named(u"ZTYPE"), ResourceKey::Number(1), 0x411, "z"),
        Make(rcdata, ResourceKey::Named(u"C"), 0x409, "C en"),
        Make(rcdata, ResourceKey::Named(u"C"), 0x411, "C ja"),
        Make(rcdata, ResourceKey::Named(u"C"), 0x407, "C de"),
        Make(rcdata, ResourceKey::Number(1), 0x411, "1"),
        Make(rcdata, ResourceKey::Named(u"A_"), 0x411, "A_"),
        Make(rcdata, ResourceKey::Named(u"A"), 0x411, "A"),
        Make(ResourceKey::Number(RtIcon), ResourceKey::Number(2), 0x411, "icon"),
    };
    const Image out(image.WithResources(given));
    EXPECT_EQ(Keys(out.Resources()),
              (std::vector<std::string>{"ZTYPE/#1/1041", "#3/#2/1041", "#10/A/1041", "#10/A_/1041",
                                        "#10/b/1041", "#10/C/1031", "#10/C/1033", "#10/C/1041",
                                        "#10/#1/1041", "#10/#5/1041"}));
    EXPECT_EQ(Text(out.Resources()[6].Data), "C en");
}

// Written last, an empty datum sits at the very end of the section.
TEST(Image, EmptyResourceReadsBack) {
    const Image image(Fixture("tiny.exe"));
    const Image out(image.WithResources(
        {Make(ResourceKey::Number(RtRcData), ResourceKey::Number(1), 0x411, "")}));
    ASSERT_EQ(out.Resources().size(), 1u);
    EXPECT_TRUE(out.Resources()[0].Data.empty());
}

TEST(Image, TwoResourcesWithOneKeyAreRefused) {
    const Image image(Fixture("tiny.exe"));
    const ResourceKey rcdata = ResourceKey::Number(RtRcData);
    const std::vector<std::pair<Resource, Resource>> clashes = {
        {Make(rcdata, ResourceKey::Number(1), 0x411, "a"),
         Make(rcdata, ResourceKey::Number(1), 0x411, "b")},
        // The loader finds names whatever their case.
        {Make(rcdata, ResourceKey::Named(u"SCR2"), 0x411, "a"),
         Make(rcdata, ResourceKey::Named(u"scr2"), 0x411, "b")},
    };
    for (const auto& [a, b] : clashes) {
        try {
            image.WithResources({a, b});
            ADD_FAILURE() << "accepted";
        } catch (const EPeError& e) {
            EXPECT_STREQ(e.what(), "two resources with the same type, name and language");
        }
    }
    EXPECT_NO_THROW(image.WithResources(
        {clashes[0].first, Make(rcdata, ResourceKey::Number(1), 0x409, "other language")}));
}

TEST(Image, SignedImageIsReportedAndNotRewritten) {
    auto file = Fixture("tiny.exe");
    const ImageFacts facts(file);
    const uint32_t certificate = static_cast<uint32_t>(file.size());
    file.resize(file.size() + 16, 0xCC);
    test::Set32(file, facts.Directory(4), certificate);
    test::Set32(file, facts.Directory(4) + 4, 16);
    const Image image(file);
    EXPECT_TRUE(image.Signed());
    EXPECT_THROW(
        {
            try {
                image.WithResources(image.Resources());
            } catch (const EPeError& e) {
                EXPECT_NE(std::string(e.what()).find("signed"), std::string::npos) << e.what();
                throw;
            }
        },
        EPeError);
}

TEST(Image, ImageWithoutResourcesGetsASection) {
    auto file = Fixture("tiny.exe");
    const ImageFacts facts(file);
    test::Set32(file, facts.Directory(2), 0);
    test::Set32(file, facts.Directory(2) + 4, 0);
    const Image image(file);
    EXPECT_TRUE(image.Resources().empty());
    const auto out = image.WithResources(
        {Make(ResourceKey::Number(RtRcData), ResourceKey::Named(u"SCR2"), 0x411, "payload")});
    const ImageFacts after(out);
    ASSERT_EQ(after.Sections.size(), facts.Sections.size() + 1);
    EXPECT_EQ(after.Sections.back().Name, ".rsrc");
    EXPECT_EQ(after.Sections.back().Characteristics, 0x40000040u);
    EXPECT_EQ(Get32(out, after.Directory(2)), after.Sections.back().VirtualAddress);
    // The sections' data stays where it was; the new one follows it.
    EXPECT_EQ(Slice(out, facts.SizeOfHeaders, file.size() - facts.SizeOfHeaders),
              Slice(file, facts.SizeOfHeaders, file.size() - facts.SizeOfHeaders));
    EXPECT_EQ(after.Sections.back().PointerToRawData, file.size());
    const Image again(out);
    ASSERT_EQ(again.Resources().size(), 1u);
    EXPECT_EQ(Text(again.Resources()[0].Data), "payload");
}

// Images that read well but that the writer cannot rewrite without breaking.
TEST(Image, RewritesThatWouldBreakTheImageAreRefused) {
    struct Case {
        const char* Name;
        void (*Damage)(std::vector<uint8_t>&, const ImageFacts&);
        const char* Message;
    };
    const Case cases[] = {
        {"code may address a section after the resources",
         [](auto& f, const ImageFacts& facts) {
             const auto& reloc = facts.Named(".reloc");
             test::Set32(f, reloc.Header + 36, reloc.Characteristics & ~0x02000000u);
         },
         "section .reloc follows the resources and cannot be moved"},
        {"the debug directory would move",
         [](auto& f, const ImageFacts& facts) {
             test::Set32(f, facts.Directory(6), facts.Named(".reloc").VirtualAddress);
             test::Set32(f, facts.Directory(6) + 4, 28);
         },
         "section .reloc follows the resources and holds the debug directory"},
        {"no free slot for a new section header",
         [](auto& f, const ImageFacts& facts) {
             test::Set32(f, facts.Directory(2), 0);
             f[facts.SectionTable + 40 * facts.Sections.size() + 5] = 1;
         },
         "no room in the headers for a resource section"},
        {"the resource section holds other data",
         [](auto& f, const ImageFacts& facts) {
             test::Set32(f, facts.Directory(1), facts.Named(".rsrc").VirtualAddress + 0x40);
         },
         "the resource section holds other data (data directory 1)"},
        {"a directory between the sections, where the resources would go",
         [](auto& f, const ImageFacts& facts) {
             const auto& last = facts.Sections.back();
             test::Set32(f, facts.Directory(5), last.VirtualAddress + 0x2000);
         },
         "data directory 5 points outside every section"},
    };
    for (const auto& c : cases) {
        auto file = Fixture("tiny.exe");
        c.Damage(file, ImageFacts(file));
        const Image image(file);
        try {
            image.WithResources(image.Resources());
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const EPeError& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.Name;
        }
    }
}

TEST(Image, BytesAfterTheSectionsFollowTheNewLastOne) {
    auto file = Fixture("tiny.exe");
    const ImageFacts facts(file);
    const uint32_t symbols = static_cast<uint32_t>(file.size());
    std::vector<uint8_t> overlay(300);
    std::iota(overlay.begin(), overlay.end(), uint8_t(0));
    file.insert(file.end(), overlay.begin(), overlay.end());
    test::Set32(file, facts.Coff + 8, symbols);
    const Image image(file);
    auto resources = image.Resources();
    resources.push_back(
        Make(ResourceKey::Number(RtRcData), ResourceKey::Number(9), 0x411, std::string(5000, 'y')));
    const auto out = image.WithResources(resources);
    const ImageFacts after(out);
    const auto& last = after.Sections.back();
    const uint32_t end = last.PointerToRawData + last.SizeOfRawData;
    ASSERT_EQ(out.size(), end + overlay.size());
    EXPECT_EQ(Slice(out, end, overlay.size()), overlay);
    EXPECT_EQ(Get32(out, after.Coff + 8), end);
}

} // namespace
} // namespace pe
