// The version block and the icon group against what windres made of the same
// statements (the fixture probe.exe), and their refusals.
#include "tools/pe/PeImage.h"
#include "tools/pe/Utf16.h"

#include "TestImage.h"

#include <gtest/gtest.h>

namespace pe {
namespace {

using test::Fixture;
using test::Get16;
using test::Get32;

const Resource& Find(const Image& image, uint16_t type, uint16_t id) {
    for (const auto& r : image.Resources())
        if (r.Type == ResourceKey::Number(type) && r.Name == ResourceKey::Number(id)) return r;
    throw std::runtime_error("no such resource");
}

// What fixtures/probe.rc's VERSIONINFO statement says.
VersionInfo Defaults() {
    VersionInfo info;
    info.FileVersion = info.ProductVersion = {1, 0, 0, 0};
    info.Language = 0x0411;
    info.CodePage = 932;
    info.Strings = {{"CompanyName", "Talvane"},
                    {"FileDescription", "クォルリス アップデーター"},
                    {"FileVersion", "1.0.0.0"},
                    {"InternalName", "update"},
                    {"OriginalFilename", "update.exe"},
                    {"ProductName", "クォルリス"},
                    {"ProductVersion", "1.0.0.0"}};
    return info;
}

TEST(VersionResource, EqualsWindresForTheDefaults) {
    const Image probe(Fixture("probe.exe"));
    const Resource& windres = Find(probe, RtVersion, 1);
    const Resource ours = VersionResource(Defaults(), 0x0411);
    EXPECT_EQ(ours.Type, windres.Type);
    EXPECT_EQ(ours.Name, windres.Name);
    EXPECT_EQ(ours.Language, windres.Language);
    EXPECT_EQ(ours.Data, windres.Data);
}

// A reader of the block's nodes, to check a block windres has no copy of.
struct Node {
    std::u16string Key;
    uint16_t ValueLength, Type;
    std::vector<uint8_t> Value;
    std::vector<Node> Children;
};

Node ReadNode(const std::vector<uint8_t>& b, size_t at, size_t end) {
    Node n;
    const size_t length = Get16(b, at);
    EXPECT_LE(at + length, end);
    n.ValueLength = Get16(b, at + 2);
    n.Type = Get16(b, at + 4);
    size_t p = at + 6;
    while (Get16(b, p) != 0) {
        n.Key.push_back(Get16(b, p));
        p += 2;
    }
    p = (p + 2 + 3) / 4 * 4;
    const size_t valueBytes = n.Type == 1 ? 2u * n.ValueLength : n.ValueLength;
    n.Value = test::Slice(b, p, valueBytes);
    p = (p + valueBytes + 3) / 4 * 4;
    while (p < at + length) {
        n.Children.push_back(ReadNode(b, p, at + length));
        p = (p + Get16(b, p) + 3) / 4 * 4;
    }
    return n;
}

std::u16string Utf16Value(const Node& n) {
    std::u16string text;
    for (size_t i = 0; i + 1 < n.Value.size(); i += 2)
        text.push_back(Get16(n.Value, i));
    EXPECT_EQ(text.back(), u'\0');
    text.pop_back();
    return text;
}

TEST(VersionResource, HoldsTheMakersStringsAndVersion) {
    VersionInfo info;
    info.FileVersion = {2, 3, 40000, 65535};
    info.ProductVersion = {2, 3, 40000, 65535};
    info.Language = 0x0411;
    info.CodePage = 932;
    info.Strings = {{"CompanyName", "ソフト工房"},
                    {"FileDescription", "クォルリス アップデーター"},
                    {"FileVersion", "2.3.40000.65535"},
                    {"InternalName", "update"},
                    {"LegalCopyright", "(C) 2026 ソフト工房 🎮"},
                    {"OriginalFilename", "update.exe"},
                    {"ProductName", "クォルリス"},
                    {"ProductVersion", "2.3.40000.65535"}};
    const Resource r = VersionResource(info, 0x409);
    EXPECT_EQ(r.Language, 0x409);
    const Node root = ReadNode(r.Data, 0, r.Data.size());
    EXPECT_EQ(Get16(r.Data, 0), r.Data.size());
    EXPECT_EQ(root.Key, u"VS_VERSION_INFO");
    ASSERT_EQ(root.Value.size(), 52u);
    EXPECT_EQ(Get32(root.Value, 0), 0xFEEF04BDu);
    EXPECT_EQ(Get32(root.Value, 8), 0x00020003u);  // file version, high
    EXPECT_EQ(Get32(root.Value, 12), 0x9C40FFFFu); // and low
    EXPECT_EQ(Get32(root.Value, 16), 0x00020003u); // product version
    EXPECT_EQ(Get32(root.Value, 20), 0x9C40FFFFu);
    EXPECT_EQ(Get32(root.Value, 32), 0x00040004u); // VOS_NT_WINDOWS32
    EXPECT_EQ(Get32(root.Value, 36), 1u);          // VFT_APP

    ASSERT_EQ(root.Children.size(), 2u);
    const Node& strings = root.Children[0];
    EXPECT_EQ(strings.Key, u"StringFileInfo");
    ASSERT_EQ(strings.Children.size(), 1u);
    EXPECT_EQ(strings.Children[0].Key, u"041103a4");
    std::vector<std::pair<std::u16string, std::u16string>> values;
    for (const Node& s : strings.Children[0].Children)
        values.push_back({s.Key, Utf16Value(s)});
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"CompanyName", u"ソフト工房"},
        {u"FileDescription", u"クォルリス アップデーター"},
        {u"FileVersion", u"2.3.40000.65535"},
        {u"InternalName", u"update"},
        {u"LegalCopyright", u"(C) 2026 ソフト工房 🎮"},
        {u"OriginalFilename", u"update.exe"},
        {u"ProductName", u"クォルリス"},
        {u"ProductVersion", u"2.3.40000.65535"},
    };
    EXPECT_EQ(values, expected);

    const Node& vars = root.Children[1];
    EXPECT_EQ(vars.Key, u"VarFileInfo");
    ASSERT_EQ(vars.Children.size(), 1u);
    EXPECT_EQ(vars.Children[0].Key, u"Translation");
    EXPECT_EQ(vars.Children[0].Value, (std::vector<uint8_t>{0x11, 0x04, 0xA4, 0x03}));
}

TEST(VersionResource, RefusesStringsThatAreNotUtf8) {
    for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        VersionInfo info = Defaults();
        info.Strings[5].second = bad;
        EXPECT_THROW(VersionResource(info, 0x0411), EPeError) << bad;
    }
}

TEST(VersionResource, ReadsBackWhatItWrites) {
    VersionInfo info = Defaults();
    info.FileVersion = {2, 3, 40000, 65535};
    info.ProductVersion = {7, 0, 0, 1};
    info.Language = 0x0409;
    info.CodePage = 1252;
    info.Strings.emplace_back("LegalCopyright", "(C) 2026 ソフト工房 🎮");
    const VersionInfo back = ReadVersionBlock(VersionResource(info, 0x409).Data);
    EXPECT_EQ(back.FileVersion, info.FileVersion);
    EXPECT_EQ(back.ProductVersion, info.ProductVersion);
    EXPECT_EQ(back.Language, 0x0409);
    EXPECT_EQ(back.CodePage, 1252);
    EXPECT_EQ(back.Strings, info.Strings);
    ASSERT_NE(back.String("LegalCopyright"), nullptr);
    EXPECT_EQ(*back.String("LegalCopyright"), "(C) 2026 ソフト工房 🎮");
    EXPECT_EQ(back.String("Comments"), nullptr);
}

TEST(VersionResource, ReadsWindresBlocks) {
    const Image probe(Fixture("probe.exe"));
    const VersionInfo back = ReadVersionBlock(Find(probe, RtVersion, 1).Data);
    EXPECT_EQ(back.Strings, Defaults().Strings);
    EXPECT_EQ(back.Language, 0x0411);
    EXPECT_EQ(back.CodePage, 932);
}

// Any bytes may be handed in: a block cut anywhere, or with a length that
// points past its parent, is refused with a reason, never read past.
TEST(VersionResource, RefusesDamagedBlocks) {
    const std::vector<uint8_t> good = VersionResource(Defaults(), 0x0411).Data;
    for (size_t cut : {size_t(0), size_t(5), size_t(40), good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> bad(good.begin(), good.begin() + std::ptrdiff_t(cut));
        EXPECT_THROW(ReadVersionBlock(bad), EPeError) << "cut at " << cut;
    }
    std::vector<uint8_t> longer = good;
    longer[0] = 0xFF, longer[1] = 0x7F; // the root claims more than there is
    EXPECT_THROW(ReadVersionBlock(longer), EPeError);
}

TEST(IconResources, EqualsWindresForTheSameFile) {
    const Image probe(Fixture("probe.exe"));
    const auto ours = IconResources(Fixture("probe.ico"), ResourceKey::Number(1), 1, 0x0411);
    ASSERT_EQ(ours.size(), 4u);
    for (uint16_t id = 1; id <= 3; ++id) {
        EXPECT_EQ(ours[id - 1].Type, ResourceKey::Number(RtIcon));
        EXPECT_EQ(ours[id - 1].Name, ResourceKey::Number(id));
        EXPECT_EQ(ours[id - 1].Data, Find(probe, RtIcon, id).Data) << id;
    }
    EXPECT_EQ(ours[3].Type, ResourceKey::Number(RtGroupIcon));
    EXPECT_EQ(ours[3].Data, Find(probe, RtGroupIcon, 1).Data);
    EXPECT_EQ(ours[3].Language, 0x0411);
}

TEST(IconResources, NumbersFromTheFirstIdGiven) {
    const auto ours = IconResources(Fixture("probe.ico"), ResourceKey::Named(u"MAINICON"), 40, 0);
    EXPECT_EQ(ours[0].Name, ResourceKey::Number(40));
    EXPECT_EQ(ours[2].Name, ResourceKey::Number(42));
    EXPECT_EQ(ours[3].Name, ResourceKey::Named(u"MAINICON"));
    EXPECT_EQ(Get16(ours[3].Data, 6 + 14 * 2 + 12), 42);
    EXPECT_THROW(IconResources(Fixture("probe.ico"), ResourceKey::Number(1), 65534, 0), EPeError);
}

TEST(IconResources, RefusesWhatIsNotAnIcon) {
    const auto ico = Fixture("probe.ico");
    struct Case {
        const char* Name;
        std::vector<uint8_t> File;
        const char* Message;
    };
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        auto f = ico;
        std::copy(bytes.begin(), bytes.end(), f.begin() + std::ptrdiff_t(at));
        return f;
    };
    const Case cases[] = {
        {"empty", {}, "shorter than its header"},
        {"five bytes", {0, 0, 1, 0, 1}, "shorter than its header"},
        {"a PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "no icon header"},
        {"a cursor", with(2, {2, 0}), "it is a cursor"},
        {"no images", with(4, {0, 0}), "it holds no image"},
        {"directory cut short", std::vector<uint8_t>(ico.begin(), ico.begin() + 30),
         "its directory is cut short"},
        {"image past the end", with(6 + 8, {0xFF, 0xFF, 0, 0}), "image 1 is past the end"},
        {"image at a huge offset", with(6 + 16 + 12, {0xF0, 0xFF, 0xFF, 0xFF}),
         "image 2 is past the end"},
        {"empty image", with(6 + 32 + 8, {0, 0, 0, 0}), "image 3 is empty"},
        {"image over the directory", with(6 + 12, {0, 0, 0, 0}), "overlaps the directory"},
    };
    for (const auto& c : cases) {
        try {
            IconResources(c.File, ResourceKey::Number(1), 1, 0x0411);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const EPeError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("not an icon file: ", 0), 0u) << c.Name << ": " << message;
            EXPECT_NE(message.find(c.Message), std::string::npos) << c.Name << ": " << message;
        }
    }
}

TEST(Utf16, ConvertsBothWays) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"update.exe", u"update.exe"},
        {"クォルリス", u"クォルリス"},
        {"é€", u"\u00E9\u20AC"},
        {"🎮", u"\U0001F3AE"},
    };
    for (const auto& [utf8, utf16] : cases) {
        EXPECT_EQ(Utf16FromUtf8(utf8), utf16) << utf8;
        EXPECT_EQ(Utf8FromUtf16(utf16), utf8) << utf8;
    }
    EXPECT_EQ(Utf8FromUtf16(u"a\xD800"
                            "b"),
              "a\xEF\xBF\xBD"
              "b");
}

} // namespace
} // namespace pe
