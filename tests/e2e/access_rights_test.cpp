// Access rights as Windows applies them. Wine run by root skips the
// permission checks Windows makes, so these cases run update.exe as an
// ordinary Unix user, updater-test (created when missing), in a Wine session
// of that user's own, against game directories set up with Unix owners and
// modes.
//
//   access_rights_test --exe=update.exe --wine-run=cmake/wine-run [gtest options]
//
// Both paths are Unix paths. The cases run as root under Wine (as CTest runs
// them): each prepares its directory with Unix commands, then runs this same
// program as the user in its drive mode,
//
//   access_rights_test --drive --exe=UPDATE --game-dir=DIR --report=FILE
//
// which records the game directory for the updater, presses its start button,
// answers what it shows and writes what it saw to FILE; the case then checks
// the report and the directory.
#include "tests/e2e/Driver.h"
#include "tests/e2e/StartButton.h"
#include "tests/e2e/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace e2e;

constexpr char User[] = "updater-test";
constexpr char OldContent[] = "old game data\n";

// Set by main from the command line.
std::string ExeArg;
std::string WineRunArg;

// --- Unix commands, from a Windows program under Wine ---------------------------

// Wine maps the Unix root to drive Z:.
std::string UnixPath(const std::string& windowsPath) {
    if (windowsPath.size() < 3 || (windowsPath[0] != 'Z' && windowsPath[0] != 'z') ||
        windowsPath[1] != ':')
        return {};
    std::string path = windowsPath.substr(2);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

// Single-quoted for the shell.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct UnixResult {
    int status = -1; // -1: it did not end in time
    std::string output;
};

// Starts `script` with /bin/sh as the user running Wine, and returns the
// path its files start with. Wine starts a Unix program but gives its caller
// neither a handle nor the exit status, so the script is wrapped to leave
// its output in BASE.out and then its status in BASE.status. `scratch` is a
// Unix directory of ours; empty on failure.
std::string StartUnix(const std::string& scratch, const std::string& script) {
    static int serial = 0;
    const std::string base = scratch + "/run" + std::to_string(++serial);
    const std::string wrapped = "(\n" + script + "\n) >" + Quoted(base + ".out") +
                                " 2>&1 </dev/null\n{ echo $? >" + Quoted(base + ".tmp") +
                                " && mv " + Quoted(base + ".tmp") + " " + Quoted(base + ".status") +
                                "; } 2>/dev/null\n";
    if (!WriteWhole(ToWindowsPath(base + ".sh"), wrapped)) return {};
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string commandLine = "/bin/sh " + base + ".sh";
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return {};
    Handle(info.hProcess).Close();
    Handle(info.hThread).Close();
    return base;
}

// Runs `script` (see StartUnix) and waits for its status.
UnixResult RunUnix(const std::string& scratch, const std::string& script, DWORD timeoutMs) {
    UnixResult result;
    const std::string base = StartUnix(scratch, script);
    if (base.empty()) {
        result.output =
            "cannot start /bin/sh in " + scratch + ", error " + std::to_string(GetLastError());
        return result;
    }
    std::string status;
    if (WaitUntil([&] { return ReadWhole(ToWindowsPath(base + ".status"), status); }, timeoutMs))
        result.status = std::atoi(status.c_str());
    ReadWhole(ToWindowsPath(base + ".out"), result.output);
    return result;
}

// --- The user's session ------------------------------------------------------------

// The scratch tree, made once for all cases of this program:
//   BASE/        root, 0755: scripts and their output
//   BASE/bin/    root, 0755: copies of update.exe, this program and wine-run,
//                            which the user may not reach in the build tree
//   BASE/home/   the user's, 0700: its HOME, working directory and reports
//   BASE/games/  root, 0755: one game directory per case
struct Session {
    bool ready = false;
    std::string skip;    // why the cases cannot run here; then not ready
    std::string failure; // why setting up failed; then not ready
    std::string base;
};

std::string CaseDirectoryBase() {
    // Unique like mkdtemp: the directory's creation is the claim.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        const std::string path = "/tmp/updater-access." + std::to_string(GetCurrentProcessId()) +
                                 "." + std::to_string(now.QuadPart % 1000000007 + attempt);
        if (CreateDirectoryA(ToWindowsPath(path).c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

Session MakeSession() {
    Session session;
    char self[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string selfPath = UnixPath(self);
    if (ExeArg.empty() || WineRunArg.empty() || selfPath.empty()) {
        session.failure = "needs --exe and --wine-run, and to run from drive Z:";
        return session;
    }
    session.base = CaseDirectoryBase();
    if (session.base.empty()) {
        session.failure = "cannot make a directory under /tmp";
        return session;
    }
    const UnixResult id = RunUnix(session.base, "id -u", 60000);
    if (id.status != 0) {
        session.failure = "cannot run Unix commands from Wine: " + id.output;
        return session;
    }
    if (std::atoi(id.output.c_str()) != 0) {
        const UnixResult exists = RunUnix(session.base, std::string("id -u ") + User, 60000);
        session.skip = std::string("not run as root: cannot ") +
                       (exists.status == 0 ? "switch to" : "create") + " the user " + User +
                       " (runuser needs root)";
        return session;
    }
    // The lock keeps cases that start together from creating the user twice.
    const std::string script =
        "set -e\n"
        "flock /tmp/updater-test-user.lock sh -c " +
        Quoted(std::string("id -u ") + User + " >/dev/null 2>&1 || useradd --system " +
               "--no-create-home --shell /usr/sbin/nologin " + User) +
        "\n"
        "cd " +
        Quoted(session.base) +
        "\n"
        "chmod 0755 .\n"
        "mkdir -m 0755 bin games\n"
        "mkdir -m 0700 home\n"
        "chown " +
        User + ": home\n" + "install -m 0755 " + Quoted(ExeArg) + " bin/update.exe\n" +
        "install -m 0755 " + Quoted(selfPath) + " bin/access_rights_test.exe\n" +
        "install -m 0755 " + Quoted(WineRunArg) + " bin/wine-run\n";
    const UnixResult made = RunUnix(session.base, script, 120000);
    if (made.status != 0) {
        session.failure = "setting up the user and the scratch tree failed (" +
                          std::to_string(made.status) + "): " + made.output;
        return session;
    }
    session.ready = true;
    return session;
}

// Made by the first case that runs, so that listing the cases does nothing.
Session* MadeSession = nullptr;

Session& TheSession() {
    static Session session = MakeSession();
    MadeSession = &session;
    return session;
}

// --- The drive mode, as the user ---------------------------------------------------

bool SetGameDirRecord(const std::string& dir) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Talvane\\クォルリス", 0, nullptr, 0,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG set =
        RegSetValueExA(key, "GameDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                       static_cast<DWORD>(dir.size() + 1));
    RegCloseKey(key);
    return set == ERROR_SUCCESS;
}

// Works one update through the window and reports, one "key=value" a line:
//   window        1 when the updater window came up
//   dialog, text, icon   the first box after the start button: caption,
//                 text, whether it has an icon
//   disabled      1 when both buttons were disabled while the box was up
//   open_after_ok 1 when the window was still there after the box's OK
//   exit          the updater's exit code, -1 when it did not end
int Drive(const std::string& exe, const std::string& gameDir, const std::string& reportPath) {
    std::map<std::string, std::string> report{{"window", "0"}, {"exit", "-1"}};
    const auto write = [&] {
        std::string text;
        for (const auto& [key, value] : report)
            text += key + "=" + value + "\n";
        return WriteWhole(reportPath, text) ? 0 : 1;
    };
    if (!SetGameDirRecord(gameDir)) return write();
    Process updater = Process::Start(exe);
    if (!updater.Started()) return write();

    const StartButtonRun run = RunStartButton(updater);
    if (run.WindowShown()) report["window"] = "1";
    if (run.WindowShown() && run.box != nullptr) {
        report["dialog"] = run.boxCaption;
        report["text"] = run.boxText;
        report["icon"] = run.boxIcon ? "1" : "0";
        report["disabled"] = run.buttonsDisabled ? "1" : "0";
        report["open_after_ok"] = run.openAfterBox ? "1" : "0";
    }
    report["exit"] = std::to_string(run.exitCode);
    return write();
}

// --- The cases, as root --------------------------------------------------------------

// A game directory and the old target in it, by Unix owner and mode.
struct AccessCase {
    const char* label;
    const char* dirOwner;
    const char* dirMode;
    const char* targetOwner; // null: no old target
    const char* targetMode;
};

void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << c.label;
}

class AccessRightsTest : public ::testing::TestWithParam<AccessCase> {
protected:
    void SetUp() override {
        const Session& session = TheSession();
        if (!session.skip.empty()) GTEST_SKIP() << session.skip;
        ASSERT_TRUE(session.ready) << session.failure;
        base_ = session.base;
    }

    UnixResult Unix(const std::string& script, DWORD timeoutMs = 60000) {
        return RunUnix(base_, script, timeoutMs);
    }

    // Names, owners, modes, sizes, inodes and content hashes of everything
    // in `dir`: a file replaced, even by one of the same content, changes.
    std::string Snapshot(const std::string& dir) {
        const UnixResult listed =
            Unix("cd " + Quoted(dir) +
                 " && find . -mindepth 1 -printf '%P %u %m %s %i\\n' | sort &&"
                 " find . -type f -exec sha256sum {} + | sort");
        EXPECT_EQ(listed.status, 0) << listed.output;
        return listed.output;
    }

    std::string base_;
};

TEST_P(AccessRightsTest, CreateErrorAndTheOldStateKept) {
    const AccessCase& c = GetParam();
    const std::string dir = base_ + "/games/" + c.label;
    std::string setup = "set -e\nmkdir " + Quoted(dir) + "\n";
    if (c.targetOwner != nullptr) {
        setup += "printf " + Quoted(OldContent) + " >" + Quoted(dir + "/" + TargetName) + "\n" +
                 "chown " + c.targetOwner + ": " + Quoted(dir + "/" + TargetName) + "\n" +
                 "chmod " + c.targetMode + " " + Quoted(dir + "/" + TargetName) + "\n";
    }
    setup += std::string("chown ") + c.dirOwner + ": " + Quoted(dir) + "\n" + "chmod " + c.dirMode +
             " " + Quoted(dir) + "\n";
    const UnixResult made = Unix(setup);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string before = Snapshot(dir);

    const std::string gameDir = ToWindowsPath(dir) + "\\";
    const std::string report = base_ + "/home/" + c.label + ".report";
    const std::string bin = base_ + "/bin/";
    const UnixResult drove =
        Unix("cd " + Quoted(base_ + "/home") + " && timeout -k 10 200 runuser -u " + User +
                 " -- env HOME=" + Quoted(base_ + "/home") + " WINE_RUN_DISPLAY=1 " +
                 Quoted(bin + "wine-run") + " " + Quoted(bin + "access_rights_test.exe") +
                 " --drive --exe=" + Quoted(ToWindowsPath(bin + "update.exe")) +
                 " --game-dir=" + Quoted(gameDir) + " --report=" + Quoted(ToWindowsPath(report)),
             240000);
    ASSERT_EQ(drove.status, 0) << "the run as " << User << " failed:\n" << drove.output;

    std::string reportText;
    ASSERT_TRUE(ReadWhole(ToWindowsPath(report), reportText)) << "no report:\n" << drove.output;
    std::map<std::string, std::string> seen;
    std::istringstream lines(reportText);
    for (std::string line; std::getline(lines, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            seen[line.substr(0, eq)] = line.substr(eq + 1);

    ASSERT_EQ(seen["window"], "1") << reportText;
    EXPECT_EQ(seen["dialog"], ErrorCaption) << "not the error box";
    EXPECT_EQ(seen["text"], "ファイル " + gameDir + TargetName + " を作成できません.");
    EXPECT_EQ(seen["icon"], "1");
    EXPECT_EQ(seen["disabled"], "1") << "the buttons were not disabled";
    EXPECT_EQ(seen["open_after_ok"], "1") << "the window did not stay open";
    EXPECT_EQ(seen["exit"], "2");
    EXPECT_EQ(Snapshot(dir), before) << "the directory changed";
}

// The old target, where there is one, holds OldContent. Each case keeps the
// user from one step of the replacement:
INSTANTIATE_TEST_SUITE_P(
    AsAnOrdinaryUser, AccessRightsTest,
    ::testing::Values(
        // No new file can be made beside a target the user may write.
        AccessCase{"UnwritableDirectory", "root", "0555", User, "0644"},
        AccessCase{"UnwritableDirectoryWithoutTarget", "root", "0555", nullptr, nullptr},
        // The target cannot be opened for writing: read-only, or another
        // user's, in a directory the user owns.
        AccessCase{"ForeignReadOnlyTarget", User, "0755", "root", "0444"},
        AccessCase{"ForeignTarget", User, "0755", "root", "0644"},
        // The new file can be made and the target written, but the sticky
        // bit keeps the user from replacing another user's file: the error
        // comes after the decode.
        AccessCase{"StickyDirectory", "root", "1777", "root", "0666"}),
    [](const ::testing::TestParamInfo<AccessCase>& param) { return param.param.label; });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    bool drive = false;
    std::string gameDir;
    std::string report;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--drive") {
            drive = true;
        } else if (arg.rfind("--exe=", 0) == 0) {
            ExeArg = arg.substr(6);
        } else if (arg.rfind("--wine-run=", 0) == 0) {
            WineRunArg = arg.substr(11);
        } else if (arg.rfind("--game-dir=", 0) == 0) {
            gameDir = arg.substr(11);
        } else if (arg.rfind("--report=", 0) == 0) {
            report = arg.substr(9);
        } else {
            std::fprintf(stderr, "access_rights_test: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (drive) return Drive(ExeArg, gameDir, report);
    const int result = RUN_ALL_TESTS();
    // Not waited for: the script's own files go with the tree.
    if (MadeSession != nullptr && !MadeSession->base.empty())
        StartUnix(MadeSession->base, "cd / && rm -rf " + Quoted(MadeSession->base));
    return result;
}
