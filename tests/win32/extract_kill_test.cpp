// An extraction killed at the moments a player's machine or a player could
// stop it: the old file stays byte for byte as it was, the system removes the
// new one with the process, and the next run writes the new content and
// leaves nothing else. The extraction runs in a child process of this test
// program, which stops at the chosen moment and waits to be killed, with
// TerminateProcess or with SIGKILL of its Unix process.
#include "classlib/win32/FileReplacement.h"
#include "classlib/win32/ResourceStream.h"
#include "codec/DecodePayload.h"
#include "app/ExtractPayload.h"
#include "classlib/win32/WideText.h"
#include "tests/win32/TestFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace testfiles;

constexpr char ChildFlag[] = "--extraction-child";
const std::string Root = "C:\\中断テスト\\";
const Bytes OldContent(10000, 0xA5);
// The pause point after the whole payload has been decoded, before Commit.
constexpr int64_t AfterDecode = -1;

// Passes writes on in slices of 64 KiB; once `pauseAt` bytes are through
// (at once for 0), signals `reached` and waits to be killed.
class TPausingStream : public TStream {
public:
    TPausingStream(TStream& destination, int64_t pauseAt, HANDLE reached)
        : Destination_(destination), PauseAt_(pauseAt), Reached_(reached) {
        PauseIfReached();
    }

    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        const auto* at = static_cast<const uint8_t*>(buffer);
        int32_t done = 0;
        while (done < count) {
            const int32_t slice = std::min<int32_t>(count - done, 64 * 1024);
            const int32_t put = Destination_.Write(at + done, slice);
            if (put <= 0) break;
            done += put;
            Written_ += put;
            PauseIfReached();
        }
        return done;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return Written_; }

    void Pause() {
        SetEvent(Reached_);
        Sleep(INFINITE);
    }

private:
    void PauseIfReached() {
        if (PauseAt_ >= 0 && Written_ >= PauseAt_) Pause();
    }

    TStream& Destination_;
    int64_t PauseAt_;
    HANDLE Reached_;
    int64_t Written_ = 0;
};

// The child: the steps of ExtractPayload, paused at `pauseAt`.
int RunChild(const std::string& target, int64_t pauseAt, HANDLE reached) {
    TResourceStream source("GOOD", RT_RCDATA);
    TFileReplacement replacement(Widen(target));
    TPausingStream paused(replacement.Stream(), pauseAt, reached);
    DecodePayloadInPlace(source.Remaining(), paused);
    if (pauseAt == AfterDecode) paused.Pause();
    replacement.Commit();
    return 0;
}

// Reads a file whose size the system does not report (as those in /proc).
std::string ReadAll(const std::string& path) {
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// The Unix process ids whose command line holds `token`.
std::vector<std::string> UnixProcessesWith(const std::string& token) {
    std::vector<std::string> ids;
    for (const auto& name : DirectoryEntries("Z:\\proc\\")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (ReadAll("Z:\\proc\\" + name + "\\cmdline").find(token) != std::string::npos)
            ids.push_back(name);
    }
    return ids;
}

enum class TKill { Terminate, SigKill };

struct KillCase {
    const char* name;
    int64_t pauseAt;
    TKill kill;
};

const int64_t PlainSize = 2 * 1024 * 1024 + 12345; // tests/support/make-payloads.py

const KillCase KillCases[] = {
    {"created_terminate", 0, TKill::Terminate},
    {"early_terminate", 64 * 1024, TKill::Terminate},
    {"midway_terminate", PlainSize / 2, TKill::Terminate},
    {"near_end_terminate", PlainSize - 64 * 1024, TKill::Terminate},
    {"decoded_terminate", AfterDecode, TKill::Terminate},
    {"created_sigkill", 0, TKill::SigKill},
    {"early_sigkill", 64 * 1024, TKill::SigKill},
    {"midway_sigkill", PlainSize / 2, TKill::SigKill},
    {"near_end_sigkill", PlainSize - 64 * 1024, TKill::SigKill},
    {"decoded_sigkill", AfterDecode, TKill::SigKill},
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledExtraction : public testing::TestWithParam<KillCase> {};

TEST_P(KilledExtraction, LeavesTheOldFileAndNothingElse) {
    const KillCase& c = GetParam();
    const std::string dir = CaseDirectory(Root, c.name);
    const std::string path = dir + "zq_scr2.mbl";
    WriteBytes(path, OldContent);

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const THandle reached(CreateEventA(&inherited, TRUE, FALSE, nullptr));
    ASSERT_TRUE(reached.Get());
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    // Unique to this child, so that its Unix process can be found.
    const std::string token =
        std::string(ChildFlag) + "-" + std::to_string(GetCurrentProcessId()) + "-" + c.name;
    std::string commandLine = "\"" + std::string(self) + "\" " + ChildFlag + " " + token + " " +
                              std::to_string(c.pauseAt) + " " +
                              std::to_string(reinterpret_cast<uintptr_t>(reached.Get())) + " \"" +
                              path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &startup, &started));
    const THandle child(started.hProcess);
    CloseHandle(started.hThread);

    const HANDLE waits[] = {reached.Get(), child.Get()};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 120000), WAIT_OBJECT_0)
        << "the child ended or hung before its pause point";

    // Paused: the new file is there beside the old one, as far written as
    // the pause point says.
    WIN32_FIND_DATAA newFile;
    const HANDLE search = FindFirstFileA((dir + "~*").c_str(), &newFile);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no new file while the child writes";
    FindClose(search);
    EXPECT_GE(newFile.nFileSizeLow, c.pauseAt == AfterDecode ? PlainSize : c.pauseAt);
    EXPECT_EQ(DirectoryEntries(dir).size(), 2u);

    if (c.kill == TKill::Terminate) {
        ASSERT_TRUE(TerminateProcess(child.Get(), 9));
    } else {
        const auto ids = UnixProcessesWith(token);
        ASSERT_EQ(ids.size(), 1u) << "the child's Unix process is not found";
        ASSERT_TRUE(RunUnixScript("kill -KILL " + ids.front(), dir + "..\\" + c.name + ".killed"));
    }
    ASSERT_EQ(WaitForSingleObject(child.Get(), 60000), WAIT_OBJECT_0);

    EXPECT_EQ(ReadBytes(path), OldContent);
    EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"zq_scr2.mbl"});

    ExtractPayload("GOOD", Widen(path));

    EXPECT_EQ(ReadBytes(path), Resource("GOOD_PLAIN"));
    EXPECT_EQ(DirectoryEntries(dir), std::vector<std::string>{"zq_scr2.mbl"});
}

INSTANTIATE_TEST_SUITE_P(Extract, KilledExtraction, testing::ValuesIn(KillCases),
                         [](const testing::TestParamInfo<KillCase>& tested) {
                             return std::string(tested.param.name);
                         });

} // namespace

int main(int argc, char** argv) {
    // argv: ChildFlag, token, pause point, event handle, target path.
    if (argc == 6 && std::string(argv[1]) == ChildFlag)
        return RunChild(argv[5], std::stoll(argv[3]),
                        reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::stoull(argv[4]))));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
