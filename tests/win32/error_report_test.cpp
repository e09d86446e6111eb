// The message every boundary's report shows, for each kind of exception that
// can reach a boundary.
#include "classlib/Exceptions.h"
#include "classlib/forms/ApplicationText.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// More than a 32-bit process can ever be given; read at run time, so the
// compiler neither refuses the allocation nor leaves it out.
volatile std::size_t Huge = std::size_t(-1) / 4 * 3;

// What CurrentExceptionMessage says inside the catch block of `raise`.
AnsiString MessageOf(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        return CurrentExceptionMessage();
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}

TEST(CurrentExceptionMessage, OurOwnTextForEveryKindOfException) {
    const AnsiString outOfMemory = EOutOfMemory().Message;
    const AnsiString generic = MessageOf([] { throw 1; });
    ASSERT_FALSE(generic.empty());
    ASSERT_NE(generic, outOfMemory);

    struct Case {
        const char* What;
        std::function<void()> Raise;
        AnsiString Message;
    };
    const Case cases[] = {
        {"Exception", [] { throw Exception("broken"); }, "broken"},
        {"an empty Exception", [] { throw Exception(""); }, ""},
        {"a derived Exception", [] { throw EFCreateError("C:\\x\\f"); },
         "ファイル C:\\x\\f を作成できません"},
        {"EOutOfMemory", [] { throw EOutOfMemory(); }, outOfMemory},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, outOfMemory},
        {"a failed new",
         [] {
             char* volatile block = new char[Huge];
             delete[] block;
         },
         outOfMemory},
        {"std::bad_array_new_length", [] { throw std::bad_array_new_length(); }, outOfMemory},
        // what() is not ours: neither its language nor its code page.
        {"std::runtime_error", [] { throw std::runtime_error("vector::at"); }, generic},
        {"std::length_error", [] { throw std::length_error("basic_string"); }, generic},
        {"std::exception", [] { throw std::exception(); }, generic},
        {"a pointer", [] { throw "text"; }, generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf(c.Raise), c.Message) << c.What;
}

TEST(CurrentExceptionMessage, SeesTheInnermostExceptionBeingHandled) {
    try {
        throw EReadError();
    } catch (...) {
        EXPECT_EQ(MessageOf([] { throw std::bad_alloc(); }), EOutOfMemory().Message);
        EXPECT_EQ(CurrentExceptionMessage(), EReadError().Message);
    }
}

} // namespace
