// Code page 932 against glibc's iconv for every character and every code, and
// the faults the encoder reports.
#include "identity/Cp932.h"
#include "identity/Cp932Codes.h"
#include "identity/Utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// One iconv conversion; nullopt when iconv refuses any of the input.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool Opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::string> operator()(const std::string& in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string input = in;
        char out[32];
        char* inAt = input.data();
        size_t inLeft = input.size();
        char* outAt = out;
        size_t outLeft = sizeof out;
        if (iconv(cd_, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) || inLeft)
            return std::nullopt;
        return std::string(out, sizeof out - outLeft);
    }

private:
    iconv_t cd_;
};

std::string Utf8(char32_t c) {
    std::string s;
    AppendUtf8(s, c);
    return s;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char digits[4];
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        std::snprintf(digits, sizeof digits, "%02X", b);
        out += digits;
    }
    return out;
}

// Where glibc has a code for a character, ours is the same, unless glibc's is a
// best-fit substitute (one that decodes to another character: U+301C WAVE
// DASH to the code of U+FF5E, U+00A5 YEN SIGN to the backslash), which ours
// refuses, as it refuses every character glibc has no code for.
TEST(Cp932, EveryCharacterEncodesAsIconvDoesWithoutSubstitutes) {
    Iconv encode("CP932", "UTF-8"), decode("UTF-8", "CP932");
    ASSERT_TRUE(encode.Opened() && decode.Opened()) << "glibc's CP932 converter is missing";
    size_t encodable = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string text = Utf8(c);
        std::optional<std::string> theirs = encode(text);
        if (theirs && (theirs->empty() || decode(*theirs) != text)) theirs.reset();
        const Cp932Result ours = Utf8ToCp932(text);
        if (theirs) {
            ASSERT_TRUE(ours.Ok()) << "U+" << std::hex << uint32_t(c);
            ASSERT_EQ(Hex(ours.Bytes), Hex(*theirs)) << "U+" << std::hex << uint32_t(c);
            ++encodable;
        } else {
            ASSERT_EQ(ours.Error, Cp932Result::Fault::Unencodable)
                << "U+" << std::hex << uint32_t(c);
            ASSERT_EQ(ours.Rejected, c);
            ASSERT_EQ(ours.ErrorAt, 0u);
        }
    }
    // ASCII, 63 half-width katakana and the double-byte characters.
    EXPECT_EQ(encodable, 128u + 63u + 9206u);
}

// Every single byte and every lead byte with every second byte; the rule
// the records are held to (IsCp932, which the updater carries without the
// table) takes exactly what decodes.
TEST(Cp932, EveryCodeDecodesAsIconvDoes) {
    Iconv decode("UTF-8", "CP932");
    ASSERT_TRUE(decode.Opened());
    for (unsigned first = 0; first < 0x100; ++first) {
        const std::string one(1, static_cast<char>(first));
        ASSERT_EQ(Cp932ToUtf8(one), decode(one)) << std::hex << first;
        ASSERT_EQ(IsCp932(one), decode(one).has_value()) << std::hex << first;
        ASSERT_EQ(IsCp932("a" + one), IsCp932(one)) << std::hex << first;
        for (unsigned second = 0; second < 0x100; ++second) {
            std::string two = one + static_cast<char>(second);
            std::optional<std::string> theirs = decode(two);
            ASSERT_EQ(Cp932ToUtf8(two), theirs) << std::hex << first << ' ' << second;
            ASSERT_EQ(IsCp932(two), theirs.has_value()) << std::hex << first << ' ' << second;
            if (!theirs) continue;
            // What decodes encodes back to one code: itself, or the copy Windows prefers.
            const Cp932Result back = Utf8ToCp932(*theirs);
            ASSERT_TRUE(back.Ok()) << Hex(two);
            ASSERT_EQ(Cp932ToUtf8(back.Bytes), theirs) << Hex(two);
        }
    }
}

TEST(Cp932, CharactersWithSeveralCodesTakeTheOneWindowsWrites) {
    const struct {
        const char* text;
        const char* code;
    } cases[] = {
        {"≒", "81E0"},  // JIS X 0208 over NEC row 13 (8790)
        {"∵", "81E6"},  // over NEC row 13 (879A) and the IBM extension (FA5B)
        {"\uFFE2", "81CA"},  // over the IBM extension (FA54) and its NEC-selected copy (EEF9)
        {"Ⅰ", "8754"},  // NEC row 13 over the IBM extension (FA4A)
        {"ⅰ", "FA40"},  // IBM extension over its NEC-selected copy (EEEF)
        {"纊", "FA5C"}, // the same in the kanji of the extensions (ED40)
        {"クォルリス", "834E8348838B838A8358"},
        {"ｱ\\~", "B15C7E"},
    };
    for (const auto& c : cases) {
        const Cp932Result r = Utf8ToCp932(c.text);
        ASSERT_TRUE(r.Ok()) << c.text;
        EXPECT_EQ(Hex(r.Bytes), c.code) << c.text;
    }
}

TEST(Cp932, TheFirstFaultIsReportedWhereItIs) {
    using Fault = Cp932Result::Fault;
    const struct {
        std::string text;
        Fault fault;
        size_t at;
        char32_t rejected;
    } cases[] = {
        {"ab\x80", Fault::InvalidUtf8, 2, 0},           // a stray continuation byte
        {"\xC0\x80", Fault::InvalidUtf8, 0, 0},         // overlong NUL
        {"a\xE0\x80\xAF", Fault::InvalidUtf8, 1, 0},    // overlong slash
        {"\xED\xA0\x80", Fault::InvalidUtf8, 0, 0},     // a surrogate
        {"\xF4\x90\x80\x80", Fault::InvalidUtf8, 0, 0}, // past U+10FFFF
        {"\xF5\x80\x80\x80", Fault::InvalidUtf8, 0, 0}, // no such lead byte
        {"アイ\xE3\x81", Fault::InvalidUtf8, 6, 0},     // truncated at the end
        {"\xE3\x81"
         "a",
         Fault::InvalidUtf8, 0, 0},                 // truncated before another character
        {"x〜y", Fault::Unencodable, 1, U'\u301C'}, // wave dash: only a best fit
        {"価格¥100", Fault::Unencodable, 6, U'\u00A5'},
        {"😀", Fault::Unencodable, 0, U'\U0001F600'},
        {"〜\xFF", Fault::Unencodable, 0, U'\u301C'}, // the first fault wins
    };
    for (const auto& c : cases) {
        const Cp932Result r = Utf8ToCp932(c.text);
        EXPECT_EQ(r.Error, c.fault) << Hex(c.text);
        EXPECT_EQ(r.ErrorAt, c.at) << Hex(c.text);
        EXPECT_EQ(r.Rejected, c.rejected) << Hex(c.text);
        EXPECT_FALSE(r.Ok());
    }
}

TEST(Cp932, AnEmptyTextAndNulEncode) {
    EXPECT_TRUE(Utf8ToCp932("").Ok());
    const Cp932Result r = Utf8ToCp932(std::string("a\0b", 3));
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Bytes, std::string("a\0b", 3));
}

TEST(Cp932, ALeadByteAtTheEndDoesNotDecode) {
    EXPECT_EQ(Cp932ToUtf8("a\x82"), std::nullopt);
    EXPECT_EQ(Cp932ToUtf8("\x82\xA0"), "あ");
    EXPECT_FALSE(IsCp932("a\x82"));
    EXPECT_FALSE(IsCp932("\x82\xA0\x82"));
    EXPECT_TRUE(IsCp932("\x82\xA0"));
    EXPECT_TRUE(IsCp932(""));
}

} // namespace
