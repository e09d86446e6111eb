// The program's own resources, as bytes and as a stream: found by name and
// type, exact in size, and EResNotFound with the name for what is not there.
#include "classlib/Exceptions.h"
#include "classlib/win32/ResourceStream.h"
#include "classlib/win32/Resources.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

std::string Text(std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(FindModuleResource, ExactBytesByNameAndType) {
    struct Case {
        const char* Name;
        const char* Type;
        std::string Bytes;
    };
    const Case cases[] = {
        {"BYTES", RT_RCDATA, std::string("ab\0cd", 5)},
        {"bytes", RT_RCDATA, std::string("ab\0cd", 5)}, // names are not case-sensitive
        {"NOTHING", RT_RCDATA, ""},
        {"RECORD", "SOMETYPE", "xyz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(FindModuleResource(c.Name, c.Type)), c.Bytes) << c.Name;
        const auto optional = FindOptionalModuleResource(c.Name, c.Type);
        ASSERT_TRUE(optional.has_value()) << c.Name;
        EXPECT_EQ(Text(*optional), c.Bytes) << c.Name;
    }
}

TEST(FindModuleResource, MissingRaisesWithTheNameAndOptionalIsEmpty) {
    struct Case {
        const char* Name;
        const char* Type;
    };
    const Case cases[] = {
        {"ABSENT", RT_RCDATA},
        {"RECORD", RT_RCDATA}, // there, but of another type
        {"BYTES", "SOMETYPE"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(FindOptionalModuleResource(c.Name, c.Type).has_value()) << c.Name;
        try {
            FindModuleResource(c.Name, c.Type);
            ADD_FAILURE() << c.Name << ": nothing raised";
        } catch (const EResNotFound& error) {
            EXPECT_EQ(error.Message, AnsiString(c.Name) + " リソースが見つかりません");
        }
    }
}

TEST(TResourceStream, ReadsTheResourceAndRefusesWrites) {
    TResourceStream stream("BYTES", RT_RCDATA);
    EXPECT_EQ(stream.Size(), 5);
    char read[8] = {};
    EXPECT_EQ(stream.Read(read, sizeof read), 5);
    EXPECT_EQ(std::string(read, 5), std::string("ab\0cd", 5));
    EXPECT_EQ(stream.Read(read, sizeof read), 0);
    stream.Seek(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream.Write("zz", 2), 0);
    EXPECT_EQ(stream.Read(read, 2), 2);
    EXPECT_EQ(std::string(read, 2), "ab");

    TResourceStream empty("NOTHING", RT_RCDATA);
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(empty.Read(read, sizeof read), 0);

    EXPECT_THROW(TResourceStream("ABSENT", RT_RCDATA), EResNotFound);
}

} // namespace
