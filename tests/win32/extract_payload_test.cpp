// ExtractPayload against real files under Wine, with the payloads this
// program carries as resources (extract_payload_test.rc). Every failure must
// leave the target byte for byte as it was, and no new file behind.
#include "app/ExtractPayload.h"
#include "classlib/win32/WideText.h"

#include "classlib/Exceptions.h"
#include "classlib/Texts.h"
#include "tests/cases/ExtractCases.h"
#include "tests/win32/TestFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace testfiles;

// A directory name that needs code page 932 and holds a 0x5C trail byte (ソ).
const std::string Root = "C:\\抽出テスト ソ\\";

std::string CaseDirectory(const std::string& name) {
    return testfiles::CaseDirectory(Root, name);
}

// The outcome of one extraction: the message of what it raised, if anything.
template <class E>
std::optional<std::string> Raised(const char* resource, const std::string& path) {
    try {
        ExtractPayload(resource, Widen(path));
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

using extractcases::PayloadCase;
using extractcases::PayloadCases;

class Payload : public testing::TestWithParam<PayloadCase> {};

TEST_P(Payload, ReplacesOnlyWithWhatVerifies) {
    const PayloadCase& c = GetParam();
    const std::string dir = CaseDirectory(std::string("payload-") + c.resource);
    const std::string path = dir + "zq_scr2.mbl";
    WriteBytes(path, OldContent);

    const auto error = Raised<Exception>(c.resource, path);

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

// --- What earlier runs left ----------------------------------------------

// Makes symbolic links, each {link, target}. Wine 8 has no
// CreateSymbolicLink, so under Wine they are made on the Unix side.
bool MakeLinks(const std::vector<std::pair<std::string, std::string>>& links,
               const std::string& done) {
    if (UnixPath(done).empty()) {
        for (const auto& [link, target] : links) {
            const bool directory =
                (GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (!CreateSymbolicLinkA(link.c_str(), target.c_str(),
                                     directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0))
                return false;
        }
        return true;
    }
    std::string script = "true";
    for (const auto& [link, target] : links)
        script += " && ln -s '" + UnixPath(target) + "' '" + UnixPath(link) + "'";
    return RunUnixScript(script, done);
}

TEST(Extract, RemovesWhatEarlierRunsLeftAndNothingElse) {
    const std::string dir = CaseDirectory("leftovers");
    const std::string path = dir + "zq_scr2.mbl";
    WriteBytes(path, OldContent);
    const Bytes planted(5000, 0x5A);
    // Named as new files are now, in either case, and as this program named
    // them before (the target's name and ".~upd" with a count). The short
    // names a target name under six characters gets are not told from a
    // game's own files, so they stay.
    const std::vector<std::string> ours = {"~upd",
                                           "~upd0",
                                           "~upd1f",
                                           "~UPDabc",
                                           "~upd0123abcd",
                                           "zq_scr2.mbl.~upd",
                                           "zq_scr2.mbl.~upd1",
                                           "zq_scr2.mbl.~upd99"};
    const std::vector<std::string> notOurs = {
        "~",    "~0",      "~1f",  "~up",   "~updg", "~upd1.tmp", "a~upd1", "~~upd",
        "zq_scr2.mbl.~upd1x", "other.mbl.~upd", "zq_scr2.mbl.~up"};
    for (const auto& name : ours)
        WriteBytes(dir + name, planted);
    for (const auto& name : notOurs)
        WriteBytes(dir + name, planted);
    // Named as ours, but a directory, a file another process is writing, and
    // links to a file and to a directory outside.
    ASSERT_TRUE(CreateDirectoryA((dir + "~upd2").c_str(), nullptr));
    WriteBytes(dir + "~upd2\\inside", planted);
    WriteBytes(dir + "~upd3", planted);
    HANDLE held = CreateFileA((dir + "~upd3").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string outside = CaseDirectory("leftovers-outside");
    WriteBytes(outside + "victim", planted);
    ASSERT_TRUE(
        MakeLinks({{dir + "~upd4", outside + "victim"}, {dir + "~upd5", Root + "leftovers-outside"}},
                  outside + "links-made"));
    // Wine shows the link to a file as a plain file, and opening it opens
    // the file it points to, which must survive the link.
    const auto error = Raised<Exception>("SMALL", path);
    CloseHandle(held);

    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(ReadBytes(path), Resource("SMALL_PLAIN"));
    std::vector<std::string> expected = notOurs;
    expected.insert(expected.end(), {"zq_scr2.mbl", "~upd2", "~upd3", "~upd4", "~upd5"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryEntries(dir), expected);
    EXPECT_EQ(ReadBytes(dir + "~upd2\\inside"), planted);
    EXPECT_EQ(ReadBytes(dir + "~upd3"), planted);
    EXPECT_EQ(DirectoryEntries(outside), (std::vector<std::string>{"links-made", "victim"}));
    EXPECT_EQ(ReadBytes(outside + "victim"), planted);
}

// The names a new file takes, in order: the prefix, then the prefix and "0"
// to "f", "00" to "ff", ...
std::vector<std::string> NewFileNames(size_t count, const std::string& prefix) {
    std::vector<std::string> names;
    for (size_t digits = 0; names.size() < count; ++digits) {
        size_t combinations = 1;
        for (size_t i = 0; i < digits; ++i)
            combinations *= 16;
        for (size_t n = 0; n < combinations && names.size() < count; ++n) {
            std::string name = prefix + std::string(digits, '0');
            size_t rest = n;
            for (size_t i = digits; i > 0; --i, rest /= 16)
                name[prefix.size() + i - 1] = "0123456789abcdef"[rest % 16];
            names.push_back(name);
        }
    }
    return names;
}

// Names held by what is not a leftover are passed over, however many there
// are, whatever the target's name: the new name may be longer than it.
TEST(Extract, PassesOverEveryTakenName) {
    struct Case {
        const char* dir;
        const char* target;
        size_t taken;
    };
    for (const Case c : {Case{"taken-many", "zq_scr2.mbl", 273}, Case{"taken-six", "abcdef", 273},
                         Case{"taken-short", "ab", 17}}) {
        SCOPED_TRACE(c.dir);
        const std::string dir = CaseDirectory(c.dir);
        const std::string path = dir + c.target;
        WriteBytes(path, OldContent);
        std::vector<std::string> expected = NewFileNames(c.taken, "~upd");
        for (const auto& name : expected)
            ASSERT_TRUE(CreateDirectoryA((dir + name).c_str(), nullptr)) << name;
        expected.push_back(c.target);
        std::sort(expected.begin(), expected.end());

        EXPECT_EQ(Raised<EFCreateError>("SMALL", path), std::nullopt);

        EXPECT_EQ(ReadBytes(path), Resource("SMALL_PLAIN"));
        EXPECT_EQ(DirectoryEntries(dir), expected);
    }
}

// Every target name updates, the shortest too, beside the game's own files
// named like the new file's shorter forms once were ("~", "~1"), which stay
// as they are.
TEST(Extract, UpdatesEveryShortNameBesideTheGamesTildeFiles) {
    const Bytes theGames(7000, 0x3C);
    const char* const targets[] = {"~", "~1", "a", "表", "ソ", "ab", "abcde"};
    for (size_t i = 0; i < std::size(targets); ++i) {
        const char* const target = targets[i];
        SCOPED_TRACE(target);
        const std::string dir = CaseDirectory("short-" + std::to_string(i));
        const std::string path = dir + target;
        std::vector<std::string> expected = {target};
        for (const char* neighbour : {"~", "~1"})
            if (std::string(neighbour) != target) {
                WriteBytes(dir + neighbour, theGames);
                expected.push_back(neighbour);
            }
        WriteBytes(path, OldContent);
        std::sort(expected.begin(), expected.end());

        EXPECT_EQ(Raised<EFCreateError>("SMALL", path), std::nullopt);

        EXPECT_EQ(ReadBytes(path), Resource("SMALL_PLAIN"));
        EXPECT_EQ(DirectoryEntries(dir), expected);
        for (const std::string& name : expected) {
            if (name != target) {
                EXPECT_EQ(ReadBytes(dir + name), theGames) << name;
            }
        }
    }
}

// --- Long paths -------------------------------------------------------------

// A target path of exactly `chars` characters under C:\, its directories made;
// with `doubleByte`, its directories are named in double-byte characters.
std::string LongTarget(const char* top, size_t chars, bool doubleByte) {
    const std::string name = "zq_scr2.mbl";
    std::string path = std::string("C:\\") + top + "\\";
    CreateDirectoryA(path.c_str(), nullptr);
    while (Widen(path).size() + name.size() < chars) {
        const size_t room = chars - Widen(path).size() - name.size() - 1;
        const size_t length = room > 120 ? 100 : room;
        for (size_t i = 0; i < length; ++i)
            path += doubleByte ? "長" : "d";
        path += "\\";
        EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    }
    path += name;
    EXPECT_EQ(Widen(path).size(), chars);
    return path;
}

struct LongPathCase {
    const char* name;
    size_t chars;
    bool doubleByte;
};

class LongPath : public testing::TestWithParam<LongPathCase> {};

// Every path the system lets the target have can be updated: the new file's
// path is never longer than the target's.
TEST_P(LongPath, Updates) {
    const LongPathCase& c = GetParam();
    const std::string path = LongTarget(c.name, c.chars, c.doubleByte);
    WriteBytes(path, OldContent);
    ASSERT_EQ(ReadBytes(path), OldContent) << "the system refuses this path itself";

    EXPECT_EQ(Raised<Exception>("SMALL", path), std::nullopt);

    EXPECT_EQ(ReadBytes(path), Resource("SMALL_PLAIN"));
    const std::string dir = path.substr(0, path.rfind('\\') + 1);
    EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"zq_scr2.mbl"});
}

const LongPathCase LongPathCases[] = {
    {"long259", 259, false},
    {"long260", 260, false},
    // 259 characters in many more bytes: the limit counts characters.
    {"long259dbcs", 259, true},
};

INSTANTIATE_TEST_SUITE_P(Extract, LongPath, testing::ValuesIn(LongPathCases),
                         [](const testing::TestParamInfo<LongPathCase>& tested) {
                             return std::string(tested.param.name);
                         });

} // namespace
