// Drives a real Windows GUI program from outside, as a user would: starts it,
// finds its windows by caption, reads their controls, presses keys and
// buttons, captures pixels, and reads and writes the files it works on.
// Nothing here knows the program under test; the updater's own install
// record is set up by InstallFixtures.h.
//
// Every wait has a timeout and reports failure by its result instead of
// blocking, so a program that hangs or never shows a window cannot hang the
// caller. A Process still running when its object is destroyed is killed.
//
// All strings are 8-bit strings in the ANSI code page (932 for this project),
// handed to the ANSI forms of the Win32 interfaces.
#pragma once

#include "tests/e2e/Files.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace e2e {

// Default for every wait: generous, because a cold Wine start is slow.
inline constexpr DWORD DefaultTimeoutMs = 30000;

// An owned kernel handle; closed in the destructor. INVALID_HANDLE_VALUE,
// the failure result of CreateFile, is taken as no handle.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(other.Detach()) {}
    Handle& operator=(Handle&& other) noexcept;

    HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE Detach();
    void Close();

private:
    HANDLE handle_ = nullptr;
};

// A started program. Killed (TerminateProcess) when destroyed while running.
class Process {
public:
    // Starts `exePath` with `workDir` as its current directory (empty: ours)
    // and `arguments` after the program's quoted name on its command line.
    // On failure the result is not Started() and Error() says why.
    static Process Start(const std::string& exePath, const std::string& workDir = {},
                         const std::string& arguments = {});

    Process() = default;
    ~Process() { Kill(); }
    Process(Process&&) noexcept = default;
    Process& operator=(Process&&) noexcept = default;

    bool Started() const { return static_cast<bool>(process_); }
    const std::string& Error() const { return error_; }
    DWORD Id() const { return id_; }
    DWORD ThreadId() const { return threadId_; }

    // True once the program has ended within `timeoutMs`; `exitCode` then
    // holds its exit code, else it is left unchanged.
    bool WaitExit(DWORD& exitCode, DWORD timeoutMs = DefaultTimeoutMs) const;
    // Waits for the end of the program: its exit code, or -1 on timeout.
    long ExitCode() const {
        DWORD code = 0;
        return WaitExit(code) ? static_cast<long>(code) : -1;
    }
    bool Running() const;
    // Ends the program if it still runs and waits until it has gone.
    void Kill();

private:
    Handle process_;
    DWORD id_ = 0;
    DWORD threadId_ = 0;
    std::string error_;
};

// --- Windows ---------------------------------------------------------------

std::string ClassOf(HWND window);
std::string TextOf(HWND window);
bool IsClass(HWND window, const char* className);

// Visible top-level windows of process `pid` whose caption is `caption` and,
// when `className` is not null, whose class is `className`.
std::vector<HWND> TopLevelWindows(DWORD pid, const char* caption, const char* className = nullptr);

// Waits until exactly such a window is visible; null on timeout or when the
// process ends first.
HWND WaitForWindow(const Process& process, const char* caption, const char* className = nullptr,
                   DWORD timeoutMs = DefaultTimeoutMs);

// Like WaitForWindow, but the window need not be visible: a window the
// program has created and not yet shown.
HWND FindWindowOf(DWORD pid, const char* caption, const char* className = nullptr);

// Direct children of `parent`, in z-order (creation order for controls).
std::vector<HWND> Children(HWND parent);

// The child of `parent` of class "Button" whose text is `caption`; null if none.
HWND FindButton(HWND parent, const char* caption);

// A rectangle in client coordinates of the window's parent (for a top-level
// window: screen coordinates).
struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
};
Rect WindowRect(HWND window);
Rect RectInParent(HWND child);
Rect ClientRect(HWND window);

// The window that has the keyboard focus in the GUI thread `threadId`.
HWND FocusOf(DWORD threadId);

// Waits until `predicate` holds, polling; false on timeout.
template <class Predicate> bool WaitUntil(Predicate predicate, DWORD timeoutMs = DefaultTimeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (predicate()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(20);
    }
}

// --- Input -------------------------------------------------------------------

// Posts a key press and release of `virtualKey` to `window` (the focused
// control), as the keyboard would deliver them through the message queue.
void PressKey(HWND window, WORD virtualKey);

// Types a chord through the system's input queue (SendInput), as the
// keyboard does: the keys pressed in order and released in reverse. It goes
// to whatever window is active and has the focus, as a player's keys would;
// false when the system took not every event.
bool TypeChord(std::initializer_list<WORD> virtualKeys);

// Presses a push button. Posted, not sent: the button's handler may run a
// modal loop, and a sent message would block us until it returns.
void Click(HWND button);

// Closes a top-level window through its frame's close command.
void CloseByFrame(HWND window);

// --- Dialogs -----------------------------------------------------------------

// The texts of a message box's static controls, joined by "\n"; empty
// statics (the icon) are left out.
std::string DialogText(HWND dialog);

// The dialog's OK button: the button with id IDOK, else its only button.
HWND DialogOkButton(HWND dialog);

// Confirms a message box with its OK button and waits for it to go; false
// when it has none or stays.
bool PressOk(HWND dialog);

// Whether the dialog shows an icon: a visible static icon control holding one.
bool DialogHasIcon(HWND dialog);

// --- Pixels ------------------------------------------------------------------

// A captured rectangle of pixels; each pixel is 0x00RRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

inline int Red(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 16) & 0xFF);
}
inline int Green(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 8) & 0xFF);
}
inline int Blue(std::uint32_t pixel) {
    return static_cast<int>(pixel & 0xFF);
}

// The window's client area as it is on screen; empty on failure.
Image CaptureClient(HWND window);
// The whole window, frame included; empty on failure.
Image CaptureWindow(HWND window);
// Writes a 24-bit BMP file; false on failure.
bool SaveBmp(const Image& image, const std::string& path);

// --- Registry and files --------------------------------------------------------

// Whether HKEY_CURRENT_USER\<path> exists.
bool KeyExists(const char* path);

// "/unix/path" → "Z:\unix\path" (Wine's mapping of the Unix root); a path
// that is already a Windows path is returned unchanged.
std::string ToWindowsPath(const std::string& path);

// A test program's own arguments (what GoogleTest left): each --NAME=PATH of
// `paths` sets its string to ToWindowsPath(PATH). Any other argument is
// reported on stderr under `program`'s name, and false returned.
struct PathArgument {
    const char* name;
    std::string* value;
};
bool ReadPathArguments(int argc, char** argv, const char* program,
                       std::initializer_list<PathArgument> paths);

// Files and directories: the shared fixture of the Windows tests.
using testfiles::DirectoryExists;
using testfiles::FileExists;
using testfiles::ListDirectory;
using testfiles::MakeDirectories;
using testfiles::ReadFileBytes;
using testfiles::RemoveTree;
using testfiles::WriteFileBytes;

} // namespace e2e
