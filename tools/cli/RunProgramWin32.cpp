#include "tools/cli/RunProgram.h"

#include "tools/cli/Failure.h"
#include "tools/cli/Win32Files.h"

#include "classlib/win32/Handle.h"

namespace cli {

namespace {

// One argument as the C runtime's parser (and CommandLineToArgvW) reads it
// back: quoted when it holds a blank or a quote or is empty, a quote escaped,
// and the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (auto at = argument.begin();; ++at) {
        size_t backslashes = 0;
        for (; at != argument.end() && *at == L'\\'; ++at)
            ++backslashes;
        if (at == argument.end()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (*at == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(*at);
    }
    quoted.push_back(L'"');
    return quoted;
}

// The program `name` in the directories of PATH only: not the current
// directory nor the tool's own, where a planted copy would be found first.
std::wstring OnPath(const std::wstring& name) {
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return {};
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    wchar_t found[MAX_PATH];
    const DWORD length = SearchPathW(path.c_str(), name.c_str(), L".exe", MAX_PATH, found, nullptr);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(found, length);
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv) {
    ProgramRun run;
    const std::wstring program = OnPath(Wide(argv[0]));
    if (program.empty()) {
        run.Output = "not found on PATH";
        return run;
    }
    std::wstring commandLine;
    for (const std::string& argument : argv)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Wide(argument));

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reading = INVALID_HANDLE_VALUE, writing = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&reading, &writing, &inherited, 0))
        throw Failure{argv[0], "cannot make a pipe: " + WindowsReason(GetLastError())};
    const THandle readEnd(reading);
    THandle writeEnd(writing);
    SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
    const THandle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherited, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.Get();
    startup.hStdOutput = writing;
    startup.hStdError = writing;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        run.Output = WindowsReason(GetLastError());
        return run;
    }
    const THandle processHandle(process.hProcess);
    const THandle threadHandle(process.hThread);
    // Only the child holds the writing end now, so the reads end with it.
    writeEnd.Reset();
    run.Started = true;

    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reading, buffer, sizeof buffer, &got, nullptr) && got > 0)
        run.Output.append(buffer, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.ExitCode = static_cast<int>(code);
    return run;
}

} // namespace cli
