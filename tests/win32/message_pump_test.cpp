// TApplication::ProcessPaintAndSentMessages, the pump a long task on the
// windows' thread calls between its steps: it paints, answers what another
// thread sends, drops keys and mouse messages, and leaves every other posted
// message queued, the quit request included.
#include "classlib/forms/Application.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

constexpr UINT SentFromElsewhere = WM_APP + 1;
constexpr UINT PostedCommand = WM_APP + 2;
constexpr LRESULT SentAnswer = 4242;

struct Seen {
    int paints = 0;
    int input = 0;
    int posted = 0;
};
// Needs no lock although another thread sends: the system runs CountingProc on the thread that
// owns the window, which is also the test's.
Seen seen;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint clears the update region. Without it the system would keep producing
        // WM_PAINT, and the loops that empty the queue would not end.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        ++seen.paints;
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        ++seen.input;
        return 0;
    case PostedCommand:
        ++seen.posted;
        return 0;
    case SentFromElsewhere:
        return SentAnswer;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

struct Sender {
    HWND window;
    HANDLE sending;
    LRESULT answer = 0;
    bool answered = false;
};

DWORD WINAPI SendFromOtherThread(void* parameter) {
    auto* sender = static_cast<Sender*>(parameter);
    // Signalled before the send, because the send blocks until the window's thread answers, and
    // that thread is itself waiting for this event.
    SetEvent(sender->sending);
    DWORD_PTR result = 0;
    // The call returns 0 on failure or timeout, so answered tells a failed send from a window
    // procedure that returned 0.
    sender->answered = SendMessageTimeoutA(sender->window, SentFromElsewhere, 0, 0, SMTO_NORMAL,
                                           10000, &result) != 0;
    sender->answer = static_cast<LRESULT>(result);
    return 0;
}

TEST(PaintAndSentMessages, PaintsAnswersDropsInputAndKeepsThePosted) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = CountingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "PumpTestWindow";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowA("PumpTestWindow", "pump", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG message;
    // Empties the queue of what creating and showing the window left there, so that the counts
    // below come from this test's messages alone.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    seen = {};

    InvalidateRect(window, nullptr, FALSE);
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(window, WM_CHAR, '\r', 0);
    PostMessageA(window, WM_KEYUP, VK_RETURN, 0);
    PostMessageA(window, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(window, WM_LBUTTONUP, 0, 0);
    PostMessageA(window, PostedCommand, 0, 0);
    PostQuitMessage(7);

    Sender sender{window, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, SendFromOtherThread, &sender, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The event only shows that the thread is about to send, hence the pause after it.
    WaitForSingleObject(sender.sending, INFINITE);
    // The message is on its way once the other thread waits in SendMessage.
    Sleep(200);

    Application->ProcessPaintAndSentMessages();
    // This wait handles no sent messages, so the thread can end in time only if the pump has
    // answered. Its 5 seconds are shorter than the send's 10, so an unanswered send fails here.
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0) << "the sent message waits";
    CloseHandle(thread);
    CloseHandle(sender.sending);
    EXPECT_TRUE(sender.answered);
    EXPECT_EQ(sender.answer, SentAnswer);
    EXPECT_EQ(seen.paints, 1);
    EXPECT_EQ(seen.input, 0);
    EXPECT_EQ(seen.posted, 0);
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "the window still waits to be painted";

    // What stays: the posted command and the quit request, no input.
    bool command = false;
    bool quit = false;
    // PeekMessageA returns nonzero for WM_QUIT too, so the loop goes on until the queue is empty.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = message.wParam == 7;
            continue;
        }
        command = command || message.message == PostedCommand;
        DispatchMessageA(&message);
    }
    EXPECT_TRUE(command);
    EXPECT_TRUE(quit);
    // Checked again after the queue is emptied: keys or clicks that the pump had left queued, not
    // dropped, would have been counted by now.
    EXPECT_EQ(seen.input, 0);
    DestroyWindow(window);
}

} // namespace
