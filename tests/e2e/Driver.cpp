#include "tests/e2e/Driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace e2e {

// --- Handle ------------------------------------------------------------------

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.Detach();
    }
    return *this;
}

HANDLE Handle::Detach() {
    return std::exchange(handle_, nullptr);
}

void Handle::Close() {
    if (handle_ != nullptr) CloseHandle(Detach());
}

// --- Process -----------------------------------------------------------------

Process Process::Start(const std::string& exePath, const std::string& workDir,
                       const std::string& arguments) {
    Process process;
    std::string commandLine = "\"" + exePath + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workDir.empty() ? nullptr : workDir.c_str(), &startup, &info)) {
        process.error_ =
            "CreateProcessA(" + exePath + ") failed, error " + std::to_string(GetLastError());
        return process;
    }
    CloseHandle(info.hThread);
    process.process_ = Handle(info.hProcess);
    process.id_ = info.dwProcessId;
    process.threadId_ = info.dwThreadId;
    return process;
}

bool Process::WaitExit(DWORD& exitCode, DWORD timeoutMs) const {
    if (!process_ || WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.Get(), &code)) return false;
    exitCode = code;
    return true;
}

bool Process::Running() const {
    return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

void Process::Kill() {
    if (!Running()) return;
    TerminateProcess(process_.Get(), 0xDEAD);
    WaitForSingleObject(process_.Get(), DefaultTimeoutMs);
}

// --- Windows -----------------------------------------------------------------

std::string ClassOf(HWND window) {
    char name[256] = {};
    const int length = GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string TextOf(HWND window) {
    // GetWindowText does not send WM_GETTEXT to another process's window, so
    // a busy program cannot block us here.
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = GetWindowTextA(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
}

bool IsClass(HWND window, const char* className) {
    return lstrcmpiA(ClassOf(window).c_str(), className) == 0;
}

namespace {

struct TopLevelQuery {
    DWORD pid;
    const char* caption;
    const char* className;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
    auto& query = *reinterpret_cast<TopLevelQuery*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != query.pid) return TRUE;
    if (query.visibleOnly && !IsWindowVisible(window)) return TRUE;
    if (TextOf(window) != query.caption) return TRUE;
    if (query.className != nullptr && !IsClass(window, query.className)) return TRUE;
    query.found.push_back(window);
    return TRUE;
}

std::vector<HWND> FindTopLevel(DWORD pid, const char* caption, const char* className,
                               bool visibleOnly) {
    TopLevelQuery query{pid, caption, className, visibleOnly, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
    auto& query = *reinterpret_cast<std::pair<HWND, std::vector<HWND>>*>(param);
    // EnumChildWindows walks all descendants; keep the direct children.
    if (GetParent(window) == query.first) query.second.push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> TopLevelWindows(DWORD pid, const char* caption, const char* className) {
    return FindTopLevel(pid, caption, className, true);
}

HWND FindWindowOf(DWORD pid, const char* caption, const char* className) {
    const auto found = FindTopLevel(pid, caption, className, false);
    return found.empty() ? nullptr : found.front();
}

HWND WaitForWindow(const Process& process, const char* caption, const char* className,
                   DWORD timeoutMs) {
    HWND window = nullptr;
    WaitUntil(
        [&] {
            const auto found = TopLevelWindows(process.Id(), caption, className);
            if (found.size() == 1) window = found.front();
            return window != nullptr || !process.Running();
        },
        timeoutMs);
    return window;
}

std::vector<HWND> Children(HWND parent) {
    std::pair<HWND, std::vector<HWND>> query{parent, {}};
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&query));
    return query.second;
}

HWND FindButton(HWND parent, const char* caption) {
    for (HWND child : Children(parent))
        if (IsClass(child, "Button") && TextOf(child) == caption) return child;
    return nullptr;
}

namespace {
Rect FromRECT(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}
} // namespace

Rect WindowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return FromRECT(r);
}

Rect RectInParent(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return FromRECT(r);
}

Rect ClientRect(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return FromRECT(r);
}

HWND FocusOf(DWORD threadId) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(threadId, &info) ? info.hwndFocus : nullptr;
}

// --- Input -------------------------------------------------------------------

void PressKey(HWND window, WORD virtualKey) {
    const auto scanCode = static_cast<LPARAM>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    const LPARAM down = 1 | (scanCode << 16);
    const LPARAM up = down | (LPARAM{1} << 30) | static_cast<LPARAM>(1U << 31);
    PostMessageA(window, WM_KEYDOWN, virtualKey, down);
    PostMessageA(window, WM_KEYUP, virtualKey, up);
}

bool TypeChord(std::initializer_list<WORD> virtualKeys) {
    std::vector<INPUT> events;
    const auto add = [&](WORD key, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = flags;
        events.push_back(input);
    };
    for (WORD key : virtualKeys)
        add(key, 0);
    for (auto key = std::rbegin(virtualKeys); key != std::rend(virtualKeys); ++key)
        add(*key, KEYEVENTF_KEYUP);
    const UINT sent = SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
    return sent == events.size();
}

void Click(HWND button) {
    PostMessageA(button, BM_CLICK, 0, 0);
}

void CloseByFrame(HWND window) {
    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// --- Dialogs -----------------------------------------------------------------

std::string DialogText(HWND dialog) {
    std::string text;
    for (HWND child : Children(dialog)) {
        if (!IsClass(child, "Static")) continue;
        const std::string piece = TextOf(child);
        if (piece.empty()) continue;
        if (!text.empty()) text += '\n';
        text += piece;
    }
    return text;
}

HWND DialogOkButton(HWND dialog) {
    std::vector<HWND> buttons;
    for (HWND child : Children(dialog)) {
        if (!IsClass(child, "Button") || !IsWindowVisible(child)) continue;
        if (GetDlgCtrlID(child) == IDOK) return child;
        buttons.push_back(child);
    }
    return buttons.size() == 1 ? buttons.front() : nullptr;
}

bool PressOk(HWND dialog) {
    HWND ok = DialogOkButton(dialog);
    if (ok == nullptr) return false;
    Click(ok);
    return WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
}

bool DialogHasIcon(HWND dialog) {
    for (HWND child : Children(dialog)) {
        if (!IsClass(child, "Static") || !IsWindowVisible(child)) continue;
        const auto style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        if ((style & SS_TYPEMASK) != SS_ICON) continue;
        DWORD_PTR icon = 0;
        if (SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon) &&
            icon != 0)
            return true;
    }
    return false;
}

// --- Pixels ------------------------------------------------------------------

namespace {

// Copies `width` × `height` pixels at (x, y) of `source` into an Image.
Image Capture(HDC source, int x, int y, int width, int height) {
    Image image;
    if (source == nullptr || width <= 0 || height <= 0) return image;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory != nullptr && bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY)) {
            GdiFlush();
            const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            image.width = width;
            image.height = height;
            image.pixels.resize(count);
            std::memcpy(image.pixels.data(), bits, count * sizeof(std::uint32_t));
            for (auto& pixel : image.pixels)
                pixel &= 0x00FFFFFF;
        }
        SelectObject(memory, old);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    return image;
}

} // namespace

Image CaptureClient(HWND window) {
    const Rect client = ClientRect(window);
    HDC dc = GetDC(window);
    Image image = Capture(dc, 0, 0, client.width, client.height);
    if (dc != nullptr) ReleaseDC(window, dc);
    return image;
}

Image CaptureWindow(HWND window) {
    const Rect outer = WindowRect(window);
    HDC dc = GetWindowDC(window);
    Image image = Capture(dc, 0, 0, outer.width, outer.height);
    if (dc != nullptr) ReleaseDC(window, dc);
    return image;
}

bool SaveBmp(const Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0) return false;
    const auto rowBytes = static_cast<std::size_t>((image.width * 3 + 3) & ~3);
    const std::size_t dataBytes = rowBytes * static_cast<std::size_t>(image.height);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER header{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + dataBytes);
    header.biSize = sizeof header;
    header.biWidth = image.width;
    header.biHeight = image.height; // bottom-up, the form every reader knows
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(dataBytes);

    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (int y = image.height - 1; y >= 0; --y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.At(x, y);
            const auto at = static_cast<std::size_t>(x) * 3;
            row[at] = static_cast<char>(Blue(pixel));
            row[at + 1] = static_cast<char>(Green(pixel));
            row[at + 2] = static_cast<char>(Red(pixel));
        }
        bytes += row;
    }
    return WriteFileBytes(path, bytes);
}

// --- Registry and files --------------------------------------------------------

bool KeyExists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string ToWindowsPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return path;
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

bool ReadPathArguments(int argc, char** argv, const char* program,
                       std::initializer_list<PathArgument> paths) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool known = false;
        for (const PathArgument& path : paths) {
            const std::string prefix = std::string("--") + path.name + "=";
            if (arg.rfind(prefix, 0) == 0) {
                *path.value = ToWindowsPath(arg.substr(prefix.size()));
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "%s: unknown argument %s\n", program, argv[i]);
            return false;
        }
    }
    return true;
}

} // namespace e2e
