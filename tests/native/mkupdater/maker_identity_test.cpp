// The maker's identity: defaults, {title} in the texts, and the encoded record.
#include "identity/IdentityRecord.h"
#include "tools/mkupdater/MakerIdentity.h"

#include <gtest/gtest.h>

namespace {

// Goes through EncodeIdentity, SerializeIdentity and ParseIdentity, so the strings compared are
// the bytes a record holds; the hex escapes keep them independent of this source file's UTF-8.
TEST(MakerIdentity, TheDefaultRecordIsTheStubsIdentityInCodePage932) {
    const std::vector<uint8_t> record = SerializeIdentity(EncodeIdentity(DefaultMakerIdentity()));
    const Identity back = ParseIdentity(record.data(), record.size());
    EXPECT_EQ(back[IdentityField::ProductTitle], "\x83\x4E\x83\x48\x83\x8B\x83\x8A\x83\x58");
    EXPECT_EQ(back[IdentityField::PayloadFileName], "zq_scr2.mbl");
    // Seven double-byte characters, the two brackets and the five of the title, make the 14 bytes
    // compared.
    EXPECT_EQ(back[IdentityField::ExitButton], "\x8F\x49\x97\xB9"); // 終了
    // 『クォルリス』をお…: the title in place of {title}.
    EXPECT_EQ(back[IdentityField::Banner1].substr(0, 14),
              "\x81\x77\x83\x4E\x83\x48\x83\x8B\x83\x8A\x83\x58\x81\x78");
}

TEST(MakerIdentity, TitleStandsInEveryTextButNoName) {
    MakerIdentity m = DefaultMakerIdentity();
    // The title holds the placeholder itself: what is put in must not be searched again, or the
    // replacement would never end.
    m[IdentityField::ProductTitle] = "T{title}";
    m[IdentityField::Caption] = "{title} - {title}";
    // Without its closing brace this is ordinary text and stays as typed.
    m[IdentityField::Banner5] = "{title";
    m[IdentityField::MakerKeyName] = "{title}";
    EXPECT_EQ(Shown(m, IdentityField::Caption), "T{title} - T{title}");
    EXPECT_EQ(Shown(m, IdentityField::Banner5), "{title");
    EXPECT_EQ(Shown(m, IdentityField::MakerKeyName), "{title}");
    EXPECT_EQ(Shown(m, IdentityField::ProductTitle), "T{title}");
}

TEST(MakerIdentity, AnUnencodableTextNamesItsField) {
    MakerIdentity m = DefaultMakerIdentity();
    // Code page 932 decodes its wave dash to U+FF5E, so U+301C has no code there.
    m[IdentityField::Banner3] = "\xE3\x80\x9C"; // U+301C WAVE DASH
    try {
        EncodeIdentity(m);
        FAIL() << "encoded";
    } catch (const EIdentityText& e) {
        EXPECT_EQ(e.Field, IdentityField::Banner3);
    }
    // Through the title, in a text that is fine by itself.
    m = DefaultMakerIdentity();
    // 0xFF occurs in no UTF-8 text. Banner1 takes the title in as well, yet the error must name
    // the title, where the maker has to correct it.
    m[IdentityField::ProductTitle] = std::string(1, '\xFF');
    try {
        EncodeIdentity(m);
        FAIL() << "encoded";
    } catch (const EIdentityText& e) {
        EXPECT_EQ(e.Field, IdentityField::ProductTitle);
    }
}

} // namespace
