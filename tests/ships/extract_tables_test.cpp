// The extraction's payload cases (tests/cases/ExtractCases.h) against the
// codec as the stub builds it, with the same resources as the win32 preset's
// test (tests/win32/extract_payload_test.rc): a payload that verifies
// replaces the target, any other leaves it byte for byte as it was, with the
// error the ordinary build raises and no new file beside it.
#include "classlib/Exceptions.h"
#include "classlib/win32/Resources.h"
#include "app/ExtractPayload.h"
#include "classlib/win32/WideText.h"
#include "tests/cases/ExtractCases.h"
#include "tests/ships/ShipsTest.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using Bytes = std::vector<uint8_t>;

// A directory name that needs code page 932 and holds a 0x5C trail byte (ソ).
const std::string Root = "C:\\出荷テスト ソ\\";

Bytes Resource(const char* name) {
    const auto bytes = FindOptionalModuleResource(name, RT_RCDATA);
    ships::Check(bytes.has_value(), "the fixture resource is there");
    if (!bytes) return {};
    return Bytes(bytes->begin(), bytes->end());
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(file);
    return put == bytes.size();
}

std::optional<Bytes> ReadBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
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

const Bytes OldContent(10000, 0xA5); // longer than the small payload's 3000

void EveryPayloadCase() {
    CreateDirectoryA(Root.c_str(), nullptr);
    for (const auto& c : extractcases::PayloadCases) {
        const std::string dir = Root + "payload-" + c.resource + "\\";
        const std::string path = dir + "zq_scr2.mbl";
        CreateDirectoryA(dir.c_str(), nullptr);
        ships::Check(WriteBytes(path, OldContent), "the old target is written");

        std::optional<std::string> raised;
        try {
            ExtractPayload(c.resource, Widen(path));
        } catch (const Exception& error) {
            raised = error.Message.c_str();
        } catch (...) {
            raised = "(not one of the class library's exceptions)";
        }

        const bool empty = std::string(c.resource) == "EMPTY";
        std::string problem;
        const auto after = ReadBytes(path);
        if (c.plain || empty) {
            if (raised)
                problem = "raises " + *raised;
            else if (after != (c.plain ? Resource(c.plain) : Bytes()))
                problem = "the target does not hold the payload";
        } else {
            if (!raised)
                problem = "raises nothing";
            else if (*raised != c.errorMessage)
                problem = "raises " + *raised;
            else if (after != OldContent)
                problem = "the target was changed";
        }
        if (DirectoryEntries(dir) != std::vector<std::string>{"zq_scr2.mbl"})
            problem += "; other files are left in the directory";
        if (!problem.empty()) std::printf("  %s: %s\n", c.resource, problem.c_str());
        ships::Check(problem.empty(), "the payload case ends as in the ordinary build");
    }
}

} // namespace

int main() {
    static const ships::Case cases[] = {
        {"every payload case", EveryPayloadCase},
    };
    return ships::RunCases(cases);
}
