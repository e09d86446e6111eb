// The project file read back as it was written: for every project
// --print-project writes, -p reads exactly its values, whatever characters
// they hold (spaces at their ends, " #", quotes, backslashes, equals signs);
// and the syntax a maker writes by hand: comments and quoted values.
#include "identity/IdentityFields.h"
#include "tools/mkupdater/ProjectFile.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::string_literals;

namespace {

// Pieces values are made of: those the syntax gives a meaning to, beside
// plain and Japanese text and what -p refuses (a control character, a
// character outside code page 932, the placeholder's look-alikes).
const char* const Pieces[] = {" ",  "  ", "#", " #", "\t#", "\"", "\\", "\\\"", "=",  "a",
                              "Kobo", "ソ", "星の記録", "{title}", "{", "}", "\t", "\n",
                              "〜", ".", "1", "CON", "/", "'", "# x", "\"\""};

std::string RandomValue(std::mt19937& random) {
    std::uniform_int_distribution<size_t> count(0, 6), piece(0, std::size(Pieces) - 1);
    std::string value;
    for (size_t n = count(random); n > 0; --n) value += Pieces[piece(random)];
    return value;
}

GivenKeys Every() {
    GivenKeys given;
    given.fill(true);
    return given;
}

// Writes `options` as --print-project does and reads it back as -p does;
// false when --print-project refuses them, as it must for what -p refuses.
bool RoundTrip(const MakerOptions& options, const GivenKeys& given, MakerOptions& read,
               ProjectLines& lines) {
    if (!UnwritableValues(options, given, "").empty()) return false;
    const std::string written = WriteProject(options, given);
    lines = ReadProject(written, "", read);
    return true;
}

// The key a refusal is of: "--company: …" or "caption: …".
std::string_view RefusedKey(std::string_view refusal) {
    if (refusal.starts_with("--")) refusal.remove_prefix(2);
    return refusal.substr(0, refusal.find(':'));
}

// A value of `key` -p takes.
std::string Plain(std::string_view key) {
    if (key == "product-version") return "1.2.3.4";
    if (key == "timestamp") return "http://time.example/";
    if (const OptionKey* option = FindSettingKey(key); option && option->File) return "/plain";
    return "Plain";
}

TEST(ProjectFile, EveryProjectWrittenReadsBackAsItWas) {
    std::mt19937 random(23);
    size_t refused = 0;
    for (int round = 0; round < 5000; ++round) {
        MakerOptions values;
        for (const OptionKey& key : OptionKeys) {
            // File names by absolute paths: a relative one must name a file.
            std::string value = RandomValue(random);
            if (key.File) value.insert(value.begin(), '/');
            key.Of(values) = value;
        }
        for (const IdentityFieldInfo& info : IdentityFields)
            if (info.Kind == FieldKind::Text) values.Identity[info.Field] = RandomValue(random);
        // What --print-project refuses is made plain, one value at a time,
        // so that every round ends in a project written and read back.
        for (auto refusals = UnwritableValues(values, Every(), ""); !refusals.empty();
             refusals = UnwritableValues(values, Every(), "")) {
            ++refused;
            const std::string_view key = RefusedKey(refusals.front());
            if (const OptionKey* option = FindSettingKey(key))
                option->Of(values) = Plain(key);
            else if (const auto field = FieldOfKey(key))
                values.Identity[*field] = Plain(key);
            else
                FAIL() << "a refusal of no key: " << refusals.front();
        }
        MakerOptions read;
        ProjectLines lines;
        try {
            ASSERT_TRUE(RoundTrip(values, Every(), read, lines));
        } catch (const TextsError& e) {
            FAIL() << "line " << e.Line << ": " << e.Reason << "\n" << WriteProject(values, Every());
        }
        for (const OptionKey& key : OptionKeys)
            ASSERT_EQ(key.Of(read), key.Of(values)) << key.Key;
        for (const IdentityFieldInfo& info : IdentityFields)
            ASSERT_EQ(read.Identity[info.Field], values.Identity[info.Field]) << info.Key;
    }
    // The refusals were met too, not only plain values.
    EXPECT_GT(refused, 1000u);
}

TEST(ProjectFile, RefusesBeforeWritingWhatItCannotHold) {
    MakerOptions options;
    options.Version = "1.0.0.0";
    options.Company = options.Product = options.Description = "Kobo";
    const std::pair<std::string_view, std::string> values[] = {
        {"company", "Tal\nout = x.exe"}, {"product-version", "1.2"}, {"file-name", "CON.txt"},
        {"product-title", "a\\b"},       {"product", "波〜線"},      {"icon", "/a\nb.ico"},
    };
    for (const auto& [key, value] : values) {
        MakerOptions bad = options;
        FindSettingKey(key)->Of(bad) = value;
        const auto refusals = UnwritableValues(bad, Every(), "");
        ASSERT_EQ(refusals.size(), 1u) << key;
        EXPECT_TRUE(refusals[0].starts_with("--" + std::string(key) + ": ")) << refusals[0];
    }
    MakerOptions broken = options;
    broken.Identity[IdentityField::Caption] = "two\nlines";
    const auto refusals = UnwritableValues(broken, Every(), "v1.exe");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], "v1.exe: caption: holds a control character");
}

TEST(ProjectFile, AVersionTextLeftOutStaysOut) {
    MakerOptions options;
    options.Version = "1.0.0.0";
    GivenKeys given = Every();
    for (const std::string_view key : {"company", "product", "description"})
        given[size_t(FindSettingKey(key) - OptionKeys.data())] = false;
    MakerOptions read;
    ProjectLines lines;
    ASSERT_TRUE(RoundTrip(options, given, read, lines));
    for (const std::string_view key : {"company", "product", "description"})
        EXPECT_EQ(lines.Options[size_t(FindSettingKey(key) - OptionKeys.data())], 0u) << key;
}

TEST(ProjectFile, CommentsAndQuotesAsAMakerWritesThem) {
    MakerOptions read;
    const ProjectLines lines = ReadProject("# a release\n"
                                           "file-name = meikyu01.dat # 本体データ\n"
                                           "product-title = 迷宮#1\t# the title\n"
                                           "company = \"  Soft # Kobo \" # quoted\n"
                                           "copyright = \"(C) \\\"Kobo\\\" \\\\ C:\\data\"\n"
                                           "description =   # nothing but a comment\n",
                                           "", read);
    EXPECT_EQ(read.Identity[IdentityField::PayloadFileName], "meikyu01.dat");
    EXPECT_EQ(read.Identity[IdentityField::ProductTitle], "迷宮#1");
    EXPECT_EQ(read.Company, "  Soft # Kobo ");
    EXPECT_EQ(read.Copyright, "(C) \"Kobo\" \\ C:\\data");
    EXPECT_EQ(read.Description, "");
    EXPECT_EQ(lines.Options[size_t(FindSettingKey("description") - OptionKeys.data())], 6u);
}

TEST(ProjectFile, RefusesWhatItCannotRead) {
    const std::pair<std::string, std::string> cases[] = {
        {"company = \"open\n", "line 1: company: has no closing quote"},
        {"company = \"a\" b\n", "line 1: company: holds b after its closing quote"},
        {"# c\nmutex = A\ncontent = /c.bin\0junk\n"s, "line 3: holds a NUL byte"},
        {"# \0\n"s, "line 1: holds a NUL byte"},
        {"icon = /a\tb.ico\n", "line 1: icon: holds a control character"},
        {"m\0u\0t\0e\0x\0 \0=\0 \0A\0\n\0"s, "line 0: is UTF-16"},
        {"\0m\0u\0t\0e\0x\0 \0=\0 \0A\0\n"s, "line 0: is UTF-16"},
    };
    for (const auto& [content, reason] : cases) {
        MakerOptions read;
        try {
            ReadProject(content, "", read);
            ADD_FAILURE() << "accepted: " << content;
        } catch (const TextsError& e) {
            EXPECT_TRUE(("line " + std::to_string(e.Line) + ": " + e.Reason).starts_with(reason))
                << e.Line << ": " << e.Reason;
        }
    }
}

} // namespace
