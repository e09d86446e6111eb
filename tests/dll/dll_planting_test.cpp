// DLLs planted beside the updater, as anyone can leave them in a downloads
// folder: a copy of update.exe in a directory that also holds, under the
// names of system DLLs, a DLL that leaves a marker file when it is loaded
// (PlantedDll.cpp). Wine is told to prefer a DLL found on the search path to
// its own (WINEDLLOVERRIDES=NAME=n,b), as Windows takes any DLL that is not a
// known one from the program's directory first.
//
//   dll_planting_test --exe=update.exe --content=CONTENT --planted=PLANTED.dll
//                     --probe=dll_probe.exe [gtest options]
#include "app/DllSafety.h"
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/StartButton.h"
#include "tests/e2e/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// Every DLL that `WINEDEBUG=+loaddll` shows update.exe loading after its
// start (winex11.drv aside, Wine's own display driver), and the ones Windows
// loads by name for the same window that Wine does not: dwmapi (theming) and
// cryptbase (advapi32). comctl32 is not a known DLL; ole32, combase and
// rpcrt4 are, on Windows, yet Wine searches for them like any other.
// Loaded by Wine's start-up before the program runs, and so not ours to
// keep out: zlib1, version, imm32 (see docs/updater.md).
const std::vector<std::string> PlantedNames = {"uxtheme",  "msimg32", "dwmapi",  "cryptbase",
                                               "comctl32", "ole32",   "combase", "rpcrt4"};

// The programs the tests start from the directory.
constexpr const char* Programs[] = {"update.exe", "dll_probe.exe"};

std::string AppDefaults(const char* program) {
    return std::string("Software\\Wine\\AppDefaults\\") + program;
}

// Makes Wine load, for `program`, a planted DLL found on the search path in
// place of its own: "native,builtin" in the program's DllOverrides, the
// registry form of WINEDLLOVERRIDES=NAME=n,b. (That variable, set here,
// reaches neither the programs this test starts nor the loader of the test's
// own prefix.)
bool PreferPlantedDlls(const char* program) {
    HKEY key = nullptr;
    const std::string path = AppDefaults(program) + "\\DllOverrides";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    static const char order[] = "native,builtin";
    bool written = true;
    for (const std::string& name : PlantedNames)
        written = written &&
                  RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(order),
                                 sizeof order) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

// Set by main from the command line.
std::string ExePath;
std::string ContentPath;
std::string PlantedPath;
std::string ProbePath;

std::string Joined(const std::vector<std::string>& names, const char* separator) {
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : separator) + name;
    return joined;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class PlantedDllTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FileExists(ExePath)) << "--exe: " << ExePath;
        ASSERT_TRUE(FileExists(PlantedPath)) << "--planted: " << PlantedPath;
        ASSERT_TRUE(FileExists(ProbePath)) << "--probe: " << ProbePath;
        ASSERT_TRUE(ReadFileBytes(ContentPath, content_)) << "--content: " << ContentPath;

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '.';
        dir_ = "C:\\downloads\\" + name;
        ASSERT_TRUE(RemoveTree(dir_)) << dir_;
        ASSERT_TRUE(MakeDirectories(dir_)) << dir_;
        for (const std::string& planted : PlantedNames) {
            const std::string path = dir_ + "\\" + planted + ".dll";
            ASSERT_TRUE(CopyFileA(PlantedPath.c_str(), path.c_str(), FALSE)) << path;
        }
        for (const char* program : Programs)
            ASSERT_TRUE(PreferPlantedDlls(program)) << program;
    }

    void TearDown() override {
        for (const char* program : Programs)
            RegDeleteTreeA(HKEY_CURRENT_USER, AppDefaults(program).c_str());
    }

    // Copies a program into the directory; its path there.
    std::string Place(const std::string& program, const char* name) {
        const std::string path = dir_ + "\\" + name;
        EXPECT_TRUE(CopyFileA(program.c_str(), path.c_str(), FALSE)) << path;
        return path;
    }

    // The planted DLLs that were loaded: those that left their marker.
    std::vector<std::string> LoadedPlants() const {
        std::vector<std::string> loaded;
        for (const std::string& entry : ListDirectory(dir_))
            if (EndsWith(entry, ".loaded")) loaded.push_back(entry.substr(0, entry.size() - 7));
        std::sort(loaded.begin(), loaded.end());
        return loaded;
    }

    // Runs the probe from the directory, which is also its current one; its
    // exit code, or -1 when it did not start or end.
    long RunProbe(const std::string& protection, const std::vector<std::string>& names) {
        const std::string probe = Place(ProbePath, "dll_probe.exe");
        std::string commandLine = "\"" + probe + "\" " + protection + " " + Joined(names, " ");
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessA(probe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            dir_.c_str(), &startup, &info))
            return -1;
        CloseHandle(info.hThread);
        const Handle process(info.hProcess);
        DWORD code = 0;
        if (WaitForSingleObject(process.Get(), DefaultTimeoutMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process.Get(), &code))
            return -1;
        return static_cast<long>(code);
    }

    std::string dir_;
    std::string content_;
};

// The control: without protection, a load by name takes each planted DLL,
// so the cases below would see a marker if one were loaded.
TEST_F(PlantedDllTest, AnUnprotectedProgramLoadsEveryPlantedDll) {
    std::vector<std::string> files;
    for (const std::string& name : PlantedNames)
        files.push_back(name + ".dll");
    std::sort(files.begin(), files.end());
    ASSERT_EQ(RunProbe("none", files), 0);
    EXPECT_EQ(LoadedPlants(), files);
}

// The preloading on its own, as where Windows cannot restrict the search:
// each preloaded DLL the system has comes from the system directory, and a
// later load by name finds it there. (One the system lacks, like cryptbase
// under Wine, cannot be preloaded; nothing of the system loads it either.)
TEST_F(PlantedDllTest, PreloadedSystemDllsAreNotTakenFromTheProgramsDirectory) {
    char systemDir[MAX_PATH];
    const UINT length = GetSystemDirectoryA(systemDir, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    std::vector<std::string> files;
    for (const char* const* name = DllSafety::PreloadedDlls; *name != nullptr; ++name)
        if (FileExists(std::string(systemDir) + "\\" + *name)) files.emplace_back(*name);
    ASSERT_FALSE(files.empty());
    ASSERT_EQ(RunProbe("preload", files), 0);
    EXPECT_EQ(LoadedPlants(), std::vector<std::string>{});
}

TEST_F(PlantedDllTest, RestrictedSearchTakesNoPlantedDll) {
    std::vector<std::string> files;
    for (const std::string& name : PlantedNames)
        files.push_back(name + ".dll");
    ASSERT_EQ(RunProbe("restrict", files), 0);
    EXPECT_EQ(LoadedPlants(), std::vector<std::string>{});
}

// The updater started from the directory (its current directory too),
// updating and ending as usual, takes none of them.
TEST_F(PlantedDllTest, UpdaterRunsNormallyAndLoadsNoPlantedDll) {
    const std::string gameDir = dir_ + "\\game";
    ASSERT_TRUE(MakeDirectories(gameDir));
    ASSERT_TRUE(SetGameDir(gameDir + "\\"));
    Process updater = Process::Start(Place(ExePath, "update.exe"), dir_);
    ASSERT_TRUE(updater.Started()) << updater.Error();

    const StartButtonRun run = RunStartButton(updater);
    ASSERT_NE(run.form, nullptr) << "no updater window; planted DLLs loaded: "
                                 << Joined(LoadedPlants(), ", ");
    ASSERT_NE(run.start, nullptr);
    ASSERT_TRUE(run.Completed()) << "no completion dialog; planted DLLs loaded: "
                                 << Joined(LoadedPlants(), ", ");
    ASSERT_TRUE(run.confirmed);
    ASSERT_NE(run.exitCode, -1) << "the updater did not end";
    EXPECT_EQ(run.exitCode, 0);

    std::string written;
    ASSERT_TRUE(ReadFileBytes(gameDir + "\\" + TargetName, written));
    EXPECT_TRUE(written == content_) << "the written file differs from the content";
    EXPECT_EQ(LoadedPlants(), std::vector<std::string>{});
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!ReadPathArguments(argc, argv, "dll_planting_test", {{"exe", &ExePath}, {"content", &ContentPath}, {"planted", &PlantedPath}, {"probe", &ProbePath}})) return 2;
    return RUN_ALL_TESTS();
}
