// The identity record's reader and writer: a record that parses comes back
// byte for byte, and every way a record can be damaged is refused.
#include "identity/Cp932.h"
#include "identity/IdentityFields.h"
#include "identity/IdentityRecord.h"
#include "identity/NameRules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The defaults in code page 932, as the stub's record holds them.
Identity Defaults() {
    Identity identity;
    for (const IdentityFieldInfo& info : IdentityFields)
        identity[info.Field] =
            Utf8ToCp932({reinterpret_cast<const char*>(info.Default.data()), info.Default.size()})
                .Bytes;
    return identity;
}

size_t GetU16(const Bytes& record, size_t at) {
    return record[at] | static_cast<size_t>(record[at + 1]) << 8;
}

// Offset of field `field`'s length in `record`, walking the fields before it.
size_t FieldOffset(const Bytes& record, size_t field) {
    size_t at = IdentityHeaderSize;
    for (size_t i = 0; i < field; ++i)
        at += 2 + GetU16(record, at);
    return at;
}

void PutU16(Bytes& record, size_t at, size_t value) {
    record[at] = static_cast<uint8_t>(value & 0xFF);
    record[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Puts `value` in place of field `field`'s bytes, with its length.
void SetField(Bytes& record, size_t field, const std::string& value) {
    const size_t at = FieldOffset(record, field);
    const size_t length = GetU16(record, at);
    record.erase(record.begin() + static_cast<ptrdiff_t>(at + 2),
                 record.begin() + static_cast<ptrdiff_t>(at + 2 + length));
    record.insert(record.begin() + static_cast<ptrdiff_t>(at + 2), value.begin(), value.end());
    PutU16(record, at, value.size());
}

void EmptyField(Bytes& record, size_t field) {
    SetField(record, field, "");
}

constexpr size_t FileName = size_t(IdentityField::PayloadFileName);
constexpr size_t Completed = size_t(IdentityField::CompletionMessage);
// A text of `bytes` bytes: あ (0x82 0xA0) over and over, and an x where
// the count is odd.
std::string TextOf(size_t bytes) {
    std::string text;
    for (size_t i = 0; i < bytes / 2; ++i) text += "\x82\xA0";
    return bytes % 2 ? text + "x" : text;
}

bool Parses(const Bytes& record) {
    try {
        ParseIdentity(record.data(), record.size());
        return true;
    } catch (const EIdentityError&) {
        return false;
    }
}

TEST(IdentityRecord, DefaultsRoundTripByteForByte) {
    const Identity identity = Defaults();
    const Bytes record = SerializeIdentity(identity);
    ASSERT_GE(record.size(), IdentityHeaderSize);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 8),
              std::string("UPID\x01\x00", 6) + char(IdentityFieldCount) + '\0');
    const Identity read = ParseIdentity(record.data(), record.size());
    EXPECT_EQ(read.Fields, identity.Fields);
    EXPECT_EQ(SerializeIdentity(read), record);
}

TEST(IdentityRecord, FieldsAreReadInTheirOrder) {
    Identity identity = Defaults();
    for (size_t i = 0; i < IdentityFieldCount; ++i)
        identity.Fields[i] = "field " + std::to_string(i);
    const Identity read = [&] {
        const Bytes record = SerializeIdentity(identity);
        return ParseIdentity(record.data(), record.size());
    }();
    EXPECT_EQ(read[IdentityField::MakerKeyName], "field 1");
    EXPECT_EQ(read[IdentityField::InstanceMutexName], "field 4");
    EXPECT_EQ(read[IdentityField::Caption], "field 5");
    EXPECT_EQ(read[IdentityField::CompletionMessage], "field 15");
}

// A text of the window may be empty; it still takes its place.
TEST(IdentityRecord, EveryTextMayBeEmpty) {
    for (size_t field = 0; field < IdentityFieldCount; ++field) {
        if (IsNameField(IdentityField(field))) continue;
        Bytes record = SerializeIdentity(Defaults());
        EmptyField(record, field);
        const Identity read = ParseIdentity(record.data(), record.size());
        EXPECT_EQ(read.Fields[field], "") << "field " << field;
        const auto last = static_cast<IdentityField>(IdentityFieldCount - 1);
        EXPECT_EQ(read[last], field == IdentityFieldCount - 1 ? "" : Defaults()[last]);
        EXPECT_EQ(SerializeIdentity(read), record) << "field " << field;
    }
}

TEST(IdentityRecord, EveryShorterRecordIsRefused) {
    const Bytes record = SerializeIdentity(Defaults());
    for (size_t size = 0; size < record.size(); ++size) {
        // An exact copy, so that a read past `size` is a read past the buffer.
        const Bytes prefix(record.begin(), record.begin() + static_cast<ptrdiff_t>(size));
        EXPECT_FALSE(Parses(prefix)) << "truncated to " << size << " bytes";
    }
}

TEST(IdentityRecord, NoRecordAtAllIsRefused) {
    EXPECT_THROW(ParseIdentity(nullptr, 0), EIdentityError);
    EXPECT_THROW(ParseIdentity(nullptr, 100), EIdentityError);
}

struct Damage {
    const char* label;
    std::function<void(Bytes&)> apply;
};

const Damage Damages[] = {
    {"signature", [](Bytes& r) { r[3] = 'X'; }},
    {"lower-case signature", [](Bytes& r) { r[0] = 'u'; }},
    {"version 0", [](Bytes& r) { PutU16(r, 4, 0); }},
    {"version 2", [](Bytes& r) { PutU16(r, 4, 2); }},
    {"one field fewer", [](Bytes& r) { PutU16(r, 6, IdentityFieldCount - 1); }},
    {"one field more", [](Bytes& r) { PutU16(r, 6, IdentityFieldCount + 1); }},
    {"a byte after the last field", [](Bytes& r) { r.push_back(0); }},
    {"a field after the last field",
     [](Bytes& r) {
         r.insert(r.end(), {1, 0, 'x'});
     }},
    {"first length past the end", [](Bytes& r) { PutU16(r, 8, 0xFFFF); }},
    {"last length one past the end",
     [](Bytes& r) {
         const size_t at = FieldOffset(r, IdentityFieldCount - 1);
         PutU16(r, at, GetU16(r, at) + 1);
     }},
    {"a length one short, leaving one byte over",
     [](Bytes& r) {
         const size_t at = FieldOffset(r, IdentityFieldCount - 1);
         PutU16(r, at, GetU16(r, at) - 1);
     }},
    {"empty ProductTitle", [](Bytes& r) { EmptyField(r, 0); }},
    {"empty MakerKeyName", [](Bytes& r) { EmptyField(r, 1); }},
    {"empty InstallDirValueName", [](Bytes& r) { EmptyField(r, 2); }},
    {"empty PayloadFileName", [](Bytes& r) { EmptyField(r, 3); }},
    {"empty InstanceMutexName", [](Bytes& r) { EmptyField(r, 4); }},
    {"zero byte in a name", [](Bytes& r) { r[FieldOffset(r, 3) + 2] = 0; }},
    {"zero byte at a name's end", [](Bytes& r) { r[FieldOffset(r, 5) - 1] = 0; }},
    {"zero byte in a text", [](Bytes& r) { r[FieldOffset(r, 12) + 3] = 0; }},
    // Not code page 932: the system would drop or change a byte.
    {"a name ending in a lead byte", [](Bytes& r) { SetField(r, FileName, "abc \x81"); }},
    {"a device name and a lead byte", [](Bytes& r) { SetField(r, FileName, "CON\x81"); }},
    {"a lead byte hiding a slash", [](Bytes& r) { SetField(r, FileName, "..\x81/escape.dll"); }},
    {"a lead byte before a control character", [](Bytes& r) { SetField(r, FileName, "a\x81\tb"); }},
    {"a lead byte before 0x7F", [](Bytes& r) { SetField(r, FileName, "a\x81\x7F"); }},
    {"a double-byte code that is no character", [](Bytes& r) { SetField(r, FileName, "\x85\x40.dat"); }},
    {"a single byte that is no character", [](Bytes& r) { SetField(r, FileName, "a\xA0" "b"); }},
    {"0xFD", [](Bytes& r) { SetField(r, 1, "Kobo\xFD"); }},
    {"a text ending in a lead byte", [](Bytes& r) { SetField(r, Completed, "done\xE0"); }},
    {"a text with a code that is no character", [](Bytes& r) { SetField(r, 5, "\xEB\x40"); }},
    // A text one byte past the limit, however it is made up.
    {"a text one byte too long", [](Bytes& r) { SetField(r, Completed, TextOf(MaxTextBytes + 1)); }},
    {"a caption one byte too long",
     [](Bytes& r) { SetField(r, size_t(IdentityField::Caption), std::string(MaxTextBytes + 1, 'c')); }},
    {"a text of 32,768 bytes", [](Bytes& r) { SetField(r, Completed, TextOf(32768)); }},
};

class DamagedRecord : public testing::TestWithParam<Damage> {};

TEST_P(DamagedRecord, IsRefused) {
    Bytes record = SerializeIdentity(Defaults());
    GetParam().apply(record);
    try {
        ParseIdentity(record.data(), record.size());
        ADD_FAILURE() << "parsed";
    } catch (const EIdentityError& error) {
        EXPECT_NE(error.Message.find("IDENTITY"), std::string::npos) << error.Message;
    }
}

INSTANTIATE_TEST_SUITE_P(IdentityRecord, DamagedRecord, testing::ValuesIn(Damages),
                         [](const testing::TestParamInfo<Damage>& tested) {
                             std::string name;
                             for (const char c : std::string(tested.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(IdentityRecord, WriterRefusesWhatWouldNotParseBack) {
    for (size_t name = 0; name < IdentityFieldCount; ++name) {
        if (!IsNameField(IdentityField(name))) continue;
        Identity identity = Defaults();
        identity.Fields[name].clear();
        EXPECT_THROW(SerializeIdentity(identity), EIdentityError) << "empty field " << name;
    }
    Identity zero = Defaults();
    zero[IdentityField::Banner3] = std::string("a\0b", 3);
    EXPECT_THROW(SerializeIdentity(zero), EIdentityError);
    Identity tooLong = Defaults();
    tooLong[IdentityField::Banner2] = std::string(MaxTextBytes + 1, 'x');
    EXPECT_THROW(SerializeIdentity(tooLong), EIdentityError);
    Identity lone = Defaults();
    lone[IdentityField::PayloadFileName] = "abc \x81";
    EXPECT_THROW(SerializeIdentity(lone), EIdentityError);
}

// Every text at the limit, in code page 932 bytes, double-byte characters or
// not, and the names' own longest, round trip; one byte less of the record
// is refused.
TEST(IdentityRecord, LongestFieldsRoundTrip) {
    Identity identity = Defaults();
    for (size_t field = 0; field < IdentityFieldCount; ++field)
        if (!IsNameField(IdentityField(field)))
            identity.Fields[field] = field % 2 ? TextOf(MaxTextBytes) : std::string(MaxTextBytes, 't');
    // 16,383 characters, 32,765 bytes.
    identity[IdentityField::InstallDirValueName] = "v" + TextOf(2 * (MaxValueNameLength - 1));
    const Bytes record = SerializeIdentity(identity);
    EXPECT_EQ(ParseIdentity(record.data(), record.size()).Fields, identity.Fields);
    EXPECT_FALSE(Parses(Bytes(record.begin(), record.end() - 1)));
}

} // namespace
