// ExtractPayload against real files under Wine, with the payloads this
// program carries as resources (extract_payload_test.rc). Every failure must
// leave the target byte for byte as it was, and no new file behind.
#include "ExtractPayload.h"

#include "Exceptions.h"
#include "ResourceStream.h"
#include "Texts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A directory name that needs code page 932 and holds a 0x5C trail byte (ソ).
const std::string Root = "C:\\抽出テスト ソ\\";

Bytes Resource(const char* name) {
    const auto bytes = FindResourceBytes(GetModuleHandleA(nullptr), name, RT_RCDATA);
    if (!bytes) ADD_FAILURE() << "no fixture resource " << name;
    if (!bytes) return {};
    const auto* data = static_cast<const uint8_t*>(bytes->Data);
    return Bytes(data, data + bytes->Size);
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(file);
    ASSERT_EQ(put, bytes.size());
}

// Empty when the file cannot be read; opened sharing everything, so that it
// also reads files the test holds open.
std::optional<Bytes> ReadBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    Bytes bytes(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    if (got != bytes.size()) return std::nullopt;
    return bytes;
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// A fresh directory for one case, named after it.
std::string CaseDirectory(const std::string& name) {
    CreateDirectoryA(Root.c_str(), nullptr);
    const std::string dir = Root + name + "\\";
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    return dir;
}

// The outcome of one extraction: the message of what it raised, if anything.
template <class E>
std::optional<std::string> Raised(const char* resource, const std::string& path) {
    try {
        EXPECT_TRUE(ExtractPayload(resource, path));
    } catch (const E& e) {
        return e.Message;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return e.what();
    }
    return std::nullopt;
}

const Bytes OldContent(10000, 0xA5); // longer than the small payload's 3000

// --- The states a target can be in ---------------------------------------

enum class Outcome { Replaced, Refused };

struct TargetCase {
    const char* name;
    DWORD attributes;           // set on an existing old file; 0: no old file
    std::optional<DWORD> share; // a handle the test holds open, with this sharing
    bool directoryInPlace = false;
    bool missingDirectory = false;
    Outcome outcome = Outcome::Refused;
};

// fmCreate opens for reading and writing with no sharing, so any other open
// handle defeats it, whatever that handle itself shares.
const TargetCase TargetCases[] = {
    {"absent", 0, std::nullopt, false, false, Outcome::Replaced},
    {"normal", FILE_ATTRIBUTE_NORMAL, std::nullopt, false, false, Outcome::Replaced},
    {"archive", FILE_ATTRIBUTE_ARCHIVE, std::nullopt, false, false, Outcome::Replaced},
    {"read-only", FILE_ATTRIBUTE_READONLY, std::nullopt},
    {"hidden", FILE_ATTRIBUTE_HIDDEN, std::nullopt},
    {"system", FILE_ATTRIBUTE_SYSTEM, std::nullopt},
    {"hidden-system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, std::nullopt},
    {"open-share-none", FILE_ATTRIBUTE_NORMAL, 0u},
    {"open-share-read", FILE_ATTRIBUTE_NORMAL, DWORD{FILE_SHARE_READ}},
    {"open-share-write", FILE_ATTRIBUTE_NORMAL, DWORD{FILE_SHARE_WRITE}},
    {"open-share-read-write", FILE_ATTRIBUTE_NORMAL, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}},
    {"open-share-delete", FILE_ATTRIBUTE_NORMAL, DWORD{FILE_SHARE_DELETE}},
    {"open-share-all", FILE_ATTRIBUTE_NORMAL,
     DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}},
    {"directory-in-place", 0, std::nullopt, true},
    {"missing-directory", 0, std::nullopt, false, true},
};

class TargetState : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetState, EndsReplacedOrUntouched) {
    const TargetCase& c = GetParam();
    const std::string dir = CaseDirectory(c.name);
    const std::string path =
        c.missingDirectory ? dir + "missing\\zq_scr2.mbl" : dir + "zq_scr2.mbl";
    if (c.directoryInPlace) {
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    }
    if (c.attributes) {
        WriteBytes(path, OldContent);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.attributes));
        // Wine keeps these in extended attributes; a file system without
        // them would make the case meaningless.
        const DWORD wanted = c.attributes & ~DWORD{FILE_ATTRIBUTE_NORMAL};
        ASSERT_EQ(GetFileAttributesA(path.c_str()) & wanted, wanted);
    }
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.share) {
        holder = CreateFileA(path.c_str(), GENERIC_READ, *c.share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }

    const auto error = Raised<EFCreateError>("SMALL", path);

    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    EXPECT_EQ(ExtractionStream, nullptr);
    if (c.outcome == Outcome::Replaced) {
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(ReadBytes(path), Resource("SMALL_PLAIN"));
    } else {
        EXPECT_EQ(error, Format(Texts::FileCreateError, path));
        if (c.attributes) {
            EXPECT_EQ(ReadBytes(path), OldContent);
        }
        if (c.directoryInPlace) {
            EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
        }
        if (c.missingDirectory) {
            EXPECT_EQ(GetFileAttributesA((dir + "missing").c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
    const auto entries = DirectoryEntries(dir);
    const auto expected =
        c.outcome == Outcome::Replaced || c.attributes || c.directoryInPlace ? 1u : 0u;
    EXPECT_EQ(entries.size(), expected) << "a new file was left behind";
    if (c.attributes) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Extract, TargetState, testing::ValuesIn(TargetCases),
                         [](const testing::TestParamInfo<TargetCase>& tested) {
                             std::string name = tested.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// --- The payloads ---------------------------------------------------------

struct PayloadCase {
    const char* resource;
    const char* plain;        // what the target must hold afterwards; null: refused
    std::string errorMessage; // when refused
};

const PayloadCase PayloadCases[] = {
    {"GOOD", "GOOD_PLAIN", ""},                 // verified, over 2 MiB, written in pieces
    {"SAMPLE", "SAMPLE_PLAIN", ""},             // the real packer's output, verified
    {"SMALL", "SMALL_PLAIN", ""},               // no check record: nothing verified
    {"FLIPPED_UNCHECKED", "FLIPPED_PLAIN", ""}, // damaged, and nothing says so
    {"EMPTY", nullptr, ""},                     // checked empty payload: an empty file
    {"FLIPPED", nullptr, Texts::PayloadVerifyFailed},
    {"SHORT_RECORD", nullptr, Texts::PayloadVerifyFailed},
    {"WRONG_SIGNATURE", nullptr, Texts::PayloadVerifyFailed},
    {"WRONG_LENGTH", nullptr, Texts::PayloadVerifyFailed},
    {"BROKEN", nullptr, Texts::PayloadDamaged},
    {"TRUNCATED", nullptr, Texts::ReadError},
    {"MISSING", nullptr, Format(Texts::ResourceNotFound, "MISSING")},
};

class Payload : public testing::TestWithParam<PayloadCase> {};

TEST_P(Payload, ReplacesOnlyWithWhatVerifies) {
    const PayloadCase& c = GetParam();
    const std::string dir = CaseDirectory(std::string("payload-") + c.resource);
    const std::string path = dir + "zq_scr2.mbl";
    WriteBytes(path, OldContent);

    const auto error = Raised<Exception>(c.resource, path);

    EXPECT_EQ(ExtractionStream, nullptr);
    const bool empty = std::string(c.resource) == "EMPTY";
    if (c.plain || empty) {
        EXPECT_EQ(error, std::nullopt);
        EXPECT_EQ(ReadBytes(path), c.plain ? Resource(c.plain) : Bytes());
    } else {
        EXPECT_EQ(error, c.errorMessage);
        EXPECT_EQ(ReadBytes(path), OldContent);
    }
    EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"zq_scr2.mbl"});
}

INSTANTIATE_TEST_SUITE_P(Extract, Payload, testing::ValuesIn(PayloadCases),
                         [](const testing::TestParamInfo<PayloadCase>& tested) {
                             return std::string(tested.param.resource);
                         });

// The missing payload must be noticed before the target is even looked at:
// not even a file that no one may write is a reason to fail differently.
TEST(Extract, MissingResourceIsReportedBeforeTheTarget) {
    const std::string path = CaseDirectory("missing-first") + "absent\\zq_scr2.mbl";
    EXPECT_EQ(Raised<EResNotFound>("MISSING", path), Format(Texts::ResourceNotFound, "MISSING"));
}

} // namespace
