// The window while a long decode runs: an updater made by the build's
// mkupdater from a gigabyte of random content (under Wine, near two seconds
// of decoding even on the decoder's fast path, which a test of the window
// during the decode needs: each of its steps waits a few hundred ms),
// driven through its start button.
//
//   long_decode_test --exe=LONG.exe --content=CONTENT [gtest options]
//
// While it decodes, the window answers a message sent to it within 200 ms,
// paints what is invalidated with its banner and buttons, and takes no
// input: a click on the exit button and an Enter change nothing. The update
// then completes and the file is exact. The answer times are printed.
//
// The start command runs once: another process that enables the start
// button again during the decode and sends it a click, then posts one,
// starts no second extraction, inside the first or after it.
#include "tests/e2e/Driver.h"
#include "tests/e2e/InstallFixtures.h"
#include "tests/e2e/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace e2e;

constexpr Rect Image1Rect{8, 8, 593, 193};
constexpr Rect Button1Rect{8, 216, 113, 33};
constexpr Rect Button3Rect{496, 216, 83, 33};
constexpr DWORD AnswerBoundMs = 200;

std::string ExePath;
std::string ContentPath;

// Whether two files hold the same bytes, read a piece at a time: the content
// is too large to hold twice in a 32-bit process.
bool SameFiles(const std::string& a, const std::string& b) {
    Handle fa(CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr));
    Handle fb(CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr));
    if (!fa || !fb) return false;
    std::vector<char> pa(1 << 20);
    std::vector<char> pb(1 << 20);
    for (;;) {
        DWORD ga = 0;
        DWORD gb = 0;
        if (!ReadFile(fa.Get(), pa.data(), static_cast<DWORD>(pa.size()), &ga, nullptr) ||
            !ReadFile(fb.Get(), pb.data(), static_cast<DWORD>(pb.size()), &gb, nullptr))
            return false;
        if (ga != gb || !std::equal(pa.data(), pa.data() + ga, pb.data())) return false;
        if (ga == 0) return true;
    }
}

// Nothing of `window` or its children waits to be painted.
bool Painted(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) return false;
    for (HWND child : Children(window))
        if (GetUpdateRect(child, nullptr, FALSE)) return false;
    return true;
}

// The client area shows the banner's gradient at its edges and the two
// buttons: each button's area is mostly one light face colour, with a frame
// and a caption in others.
::testing::AssertionResult ShowsBannerAndButtons(const Image& client) {
    if (client.width < Button3Rect.left + Button3Rect.width ||
        client.height < Button3Rect.top + Button3Rect.height)
        return ::testing::AssertionFailure() << "capture " << client.width << "x" << client.height;
    for (const int row : {0, Image1Rect.height / 2, Image1Rect.height - 1}) {
        const auto blue =
            static_cast<std::uint32_t>((Image1Rect.height - row) * 255 / Image1Rect.height);
        for (const int x : {0, Image1Rect.width - 1}) {
            const std::uint32_t pixel = client.At(Image1Rect.left + x, Image1Rect.top + row);
            if (pixel != blue)
                return ::testing::AssertionFailure()
                       << "banner row " << row << ", x " << x << ": " << std::hex << pixel;
        }
    }
    for (const Rect& button : {Button1Rect, Button3Rect}) {
        std::map<std::uint32_t, int> colours;
        for (int y = button.top; y < button.top + button.height; ++y)
            for (int x = button.left; x < button.left + button.width; ++x)
                ++colours[client.At(x, y)];
        const auto face = std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) {
            return a.second < b.second;
        });
        const int others = button.width * button.height - face->second;
        if (face->second < button.width * button.height / 2 || others < 50 ||
            Red(face->first) < 128 || Green(face->first) < 128)
            return ::testing::AssertionFailure()
                   << "button at x " << button.left << ": face " << std::hex << face->first
                   << std::dec << " in " << face->second << " pixels, " << others << " others";
    }
    return ::testing::AssertionSuccess();
}

class LongDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ExePath.empty()) << "no --exe given";
        ASSERT_TRUE(FileExists(ExePath)) << ExePath;
        ASSERT_TRUE(FileExists(ContentPath)) << ContentPath;
        dir_ = "C:\\e2e\\long-decode";
        ASSERT_TRUE(RemoveTree(dir_));
        ASSERT_TRUE(MakeDirectories(dir_));
        ASSERT_TRUE(SetGameDir(dir_ + "\\"));
    }
    void TearDown() override { RemoveTree(dir_); }

    std::string dir_;
};

TEST_F(LongDecodeTest, WindowAnswersAndPaintsAndTakesNoInputWhileItDecodes) {
    const std::string target = dir_ + "\\" + TargetName;
    const std::string old = "the old file, which the update replaces";
    ASSERT_TRUE(WriteFileBytes(target, old));

    Process updater = Process::Start(ExePath, dir_);
    ASSERT_TRUE(updater.Started()) << updater.Error();
    HWND form = WaitForWindow(updater, FormCaption);
    ASSERT_NE(form, nullptr);
    HWND start = FindButton(form, StartCaption);
    HWND exit = FindButton(form, ExitCaption);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(updater.ThreadId()) == start; }));

    Click(start);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(start) && !IsWindowEnabled(exit); }))
        << "the start command did not begin";

    // Until the completion box: a message sent every 50 ms, its answer time
    // taken; a click and an Enter once the decode is well under way; and one
    // repaint of the whole window, awaited and captured.
    std::vector<DWORD> answers;
    bool inputSent = false;
    bool repaintAsked = false;
    bool repainted = false;
    Image during;
    HWND box = nullptr;
    const ULONGLONG began = GetTickCount64();
    while (updater.Running() && GetTickCount64() - began < 120000) {
        const auto found = TopLevelWindows(updater.Id(), CompletionCaption, DialogClass);
        if (!found.empty()) {
            box = found.front();
            break;
        }
        const ULONGLONG sent = GetTickCount64();
        DWORD_PTR result = 0;
        const bool answered = SendMessageTimeoutA(form, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        const auto took = static_cast<DWORD>(GetTickCount64() - sent);
        // The box may have come while the message waited; it is handled then
        // by the box's loop, which is not the decode's.
        if (!TopLevelWindows(updater.Id(), CompletionCaption, DialogClass).empty()) continue;
        answers.push_back(answered ? took : 5000);

        const ULONGLONG elapsed = GetTickCount64() - began;
        if (!inputSent && elapsed >= 300) {
            Click(exit);
            PressKey(start, VK_RETURN);
            inputSent = true;
        } else if (inputSent && !repaintAsked && elapsed >= 500) {
            RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            repaintAsked = true;
        } else if (repaintAsked && !repainted && Painted(form)) {
            repainted = true;
            during = CaptureClient(form);
        }
        Sleep(50);
    }
    if (box == nullptr) {
        DWORD code = 0;
        const bool ended = updater.WaitExit(code, 1000);
        FAIL() << "no completion box; " << answers.size() << " messages answered; "
               << (ended ? "exit code " + std::to_string(code) : std::string("still running"));
    }

    std::vector<DWORD> sorted = answers;
    std::sort(sorted.begin(), sorted.end());
    const DWORD worst = sorted.empty() ? 0 : sorted.back();
    std::printf("decode: %.1f s, %zu messages sent, answer median %lu ms, worst %lu ms\n",
                static_cast<double>(GetTickCount64() - began) / 1000.0, sorted.size(),
                sorted.empty() ? 0ul : static_cast<unsigned long>(sorted[sorted.size() / 2]),
                static_cast<unsigned long>(worst));
    EXPECT_LE(worst, AnswerBoundMs);
    // Enough time to have tried all of it; a decode shorter than that tests
    // nothing here (a larger content is needed).
    ASSERT_TRUE(repaintAsked) << "the decode ended before all of it was tried";
    EXPECT_TRUE(repainted) << "the invalidated window was not painted during the decode";
    EXPECT_TRUE(ShowsBannerAndButtons(during));

    // The click and the Enter changed nothing: the box waits for its own
    // confirmation, over the window with both buttons still disabled.
    Sleep(500);
    EXPECT_TRUE(IsWindow(box) && IsWindowVisible(box)) << "the box went by itself";
    EXPECT_FALSE(IsWindowEnabled(start));
    EXPECT_FALSE(IsWindowEnabled(exit));
    ASSERT_TRUE(PressOk(box));
    EXPECT_EQ(updater.ExitCode(), 0);
    EXPECT_TRUE(SameFiles(target, ContentPath)) << "the target differs from the content";
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{TargetName}) << "a stray file is left";
}

// A box seen on screen, with its caption as it was then.
struct Box {
    HWND window;
    std::string caption;
};

struct BoxQuery {
    DWORD pid;
    std::vector<Box>* seen;
};

BOOL CALLBACK NoteBox(HWND window, LPARAM param) {
    auto& query = *reinterpret_cast<BoxQuery*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != query.pid || !IsWindowVisible(window) || !IsClass(window, DialogClass)) return TRUE;
    for (const Box& box : *query.seen)
        if (box.window == window) return TRUE;
    query.seen->push_back({window, TextOf(window)});
    return TRUE;
}

// The boxes of the program now on screen (its completion box, its error box
// whatever the program's title), each counted once however long it stays.
void NoteBoxes(const Process& updater, std::vector<Box>& seen) {
    BoxQuery query{updater.Id(), &seen};
    EnumWindows(NoteBox, reinterpret_cast<LPARAM>(&query));
}

struct ReentryCase {
    const char* name;
    bool oldFile; // a nested extraction meets the first one's lock on it
};

class StartCommandOnce : public LongDecodeTest,
                         public ::testing::WithParamInterface<ReentryCase> {};

TEST_P(StartCommandOnce, ClicksSentAndPostedDuringTheDecodeStartNothing) {
    const std::string target = dir_ + "\\" + TargetName;
    if (GetParam().oldFile) {
        ASSERT_TRUE(WriteFileBytes(target, std::string("the old file")));
    }

    Process updater = Process::Start(ExePath, dir_);
    ASSERT_TRUE(updater.Started()) << updater.Error();
    HWND form = WaitForWindow(updater, FormCaption);
    ASSERT_NE(form, nullptr);
    HWND start = FindButton(form, StartCaption);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(updater.ThreadId()) == start; }));
    Click(start);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(start); }))
        << "the start command did not begin";
    Sleep(300);

    // As an automation tool would: the button enabled again, then clicked
    // through a sent message (answered by the decode's own pump) and a
    // posted one (read by the next loop that dispatches, the box's). A
    // nested command that ran would keep the sent click for its whole
    // update and box, hence the timeout.
    std::vector<Box> boxes;
    EnableWindow(start, TRUE);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(start, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result);
    NoteBoxes(updater, boxes);
    ASSERT_TRUE(boxes.empty()) << "a box came while the first update was decoding";
    EnableWindow(start, TRUE);
    PostMessageA(start, BM_CLICK, 0, 0);

    // Every box until the end, each confirmed once it has been counted.
    const ULONGLONG began = GetTickCount64();
    std::vector<HWND> confirmed;
    while (updater.Running() && GetTickCount64() - began < 120000) {
        NoteBoxes(updater, boxes);
        for (const Box& box : boxes)
            if (std::find(confirmed.begin(), confirmed.end(), box.window) == confirmed.end()) {
                const HWND window = box.window;
                Sleep(1000); // time for a posted click to start a second update
                NoteBoxes(updater, boxes);
                PressOk(window);
                confirmed.push_back(window);
                break;
            }
        Sleep(50);
    }
    EXPECT_EQ(updater.ExitCode(), 0);
    ASSERT_EQ(boxes.size(), 1u) << "more boxes than the one completion box";
    EXPECT_EQ(boxes.front().caption, CompletionCaption);
    EXPECT_TRUE(SameFiles(target, ContentPath)) << "the target differs from the content";
    EXPECT_EQ(ListDirectory(dir_), std::vector<std::string>{TargetName}) << "a stray file is left";
}

const ReentryCase ReentryCases[] = {{"over_an_old_file", true}, {"fresh_install", false}};

INSTANTIATE_TEST_SUITE_P(LongDecode, StartCommandOnce, ::testing::ValuesIn(ReentryCases),
                         [](const ::testing::TestParamInfo<ReentryCase>& tested) {
                             return std::string(tested.param.name);
                         });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!ReadPathArguments(argc, argv, "long_decode_test",
                           {{"exe", &ExePath}, {"content", &ContentPath}}))
        return 2;
    return RUN_ALL_TESTS();
}
