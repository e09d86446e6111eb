// The identity record's reader and writer: a record that parses comes back
// byte for byte, and every way a record can be damaged is refused.
#include "identity/IdentityFields.h"
#include "identity/IdentityRecord.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Identity Defaults() {
    Identity identity;
    for (const IdentityFieldInfo& info : IdentityFields)
        identity[info.Field].assign(reinterpret_cast<const char*>(info.Default.data()),
                                    info.Default.size());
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

// Removes field `field`'s bytes and sets its length to 0.
void EmptyField(Bytes& record, size_t field) {
    const size_t at = FieldOffset(record, field);
    const size_t length = GetU16(record, at);
    record.erase(record.begin() + static_cast<ptrdiff_t>(at + 2),
                 record.begin() + static_cast<ptrdiff_t>(at + 2 + length));
    PutU16(record, at, 0);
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
    tooLong[IdentityField::Banner2] = std::string(0x10000, 'x');
    EXPECT_THROW(SerializeIdentity(tooLong), EIdentityError);
}

TEST(IdentityRecord, LongestFieldRoundTrips) {
    Identity identity = Defaults();
    identity[IdentityField::Banner2] = std::string(0xFFFF, 'n');
    const Bytes record = SerializeIdentity(identity);
    EXPECT_EQ(ParseIdentity(record.data(), record.size())[IdentityField::Banner2],
              identity[IdentityField::Banner2]);
    EXPECT_FALSE(Parses(Bytes(record.begin(), record.end() - 1)));
}

} // namespace
