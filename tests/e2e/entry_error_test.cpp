// An error that escapes CreateForm, of every kind, ends in the error box and
// exit code 2, never in an abort: the program failing_form, started under
// Wine with a display.
//
//   entry_error_test --exe=failing_form.exe [gtest options]
#include "tests/e2e/Driver.h"
#include "tests/e2e/UpdaterTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace e2e;

// Set by main from the command line.
std::string ExePath;

// The error box's caption: failing_form's application title.
constexpr char FailingFormTitle[] = "failing_form";
constexpr char OutOfMemoryText[] = "メモリが不足しています.";

struct Case {
    const char* label;
    const char* failure;
    const char* text;
};

// Failure messages name a case by its label.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

class EntryErrorTest : public ::testing::TestWithParam<Case> {};

TEST_P(EntryErrorTest, ErrorBoxThenExitCodeTwo) {
    const Case& c = GetParam();
    ASSERT_FALSE(ExePath.empty()) << "no --exe given";
    Process program = Process::Start(ExePath, {}, c.failure);
    ASSERT_TRUE(program.Started()) << program.Error();

    HWND box = WaitForWindow(program, FailingFormTitle, DialogClass);
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(DialogText(box), c.text);
    EXPECT_TRUE(DialogHasIcon(box));
    EXPECT_TRUE(program.Running()) << "ended while its error box was open";
    HWND ok = DialogOkButton(box);
    ASSERT_NE(ok, nullptr);
    Click(ok);

    DWORD code = 0;
    ASSERT_TRUE(program.WaitExit(code)) << "still running after the error box";
    EXPECT_EQ(code, 2u);
}

const Case Cases[] = {
    {"no_memory_for_the_form", "no-memory-for-form", OutOfMemoryText},
    {"failed_new_in_the_constructor", "failed-new", OutOfMemoryText},
    {"bad_alloc_in_the_constructor", "bad-alloc", OutOfMemoryText},
    {"exception_in_the_constructor", "exception", "no form today."},
    {"foreign_object_in_the_constructor", "foreign", "予期しないエラーが発生しました."},
};

INSTANTIATE_TEST_SUITE_P(CreateForm, EntryErrorTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.label);
                         });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!ReadPathArguments(argc, argv, "entry_error_test", {{"exe", &ExePath}})) return 2;
    return RUN_ALL_TESTS();
}
