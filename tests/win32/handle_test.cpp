// The class library's handle owner and handle stream, over real kernel
// objects under Wine.
#include "classlib/Exceptions.h"
#include "classlib/win32/Handle.h"
#include "classlib/win32/HandleStream.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

bool IsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

HANDLE NewEvent() {
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

TEST(OwnedHandle, ClosesOnResetAndDestructionButNotAfterDetach) {
    const HANDLE first = NewEvent();
    const HANDLE second = NewEvent();
    HANDLE detached = nullptr;
    {
        THandle owner(first);
        EXPECT_TRUE(owner);
        owner.Reset(second);
        EXPECT_FALSE(IsOpen(first));
        EXPECT_EQ(owner.Get(), second);
        detached = owner.Detach();
        EXPECT_FALSE(owner);
        EXPECT_EQ(owner.Get(), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(detached, second);
    EXPECT_TRUE(IsOpen(second));
    { const THandle owner(second); }
    EXPECT_FALSE(IsOpen(second));
    // The file functions' failure value is the empty one.
    const THandle failed(CreateFileA("C:\\no such dir\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(failed);
}

TEST(HandleStream, ReadsWritesAndSeeksAFile) {
    const std::string path = "C:\\handle_stream_test";
    THandleStream stream(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(stream.Handle());
    stream.WriteBuffer("0123456789", 10);
    EXPECT_EQ(stream.Position(), 10);
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(stream.Seek(-4, TSeekOrigin::soEnd), 6);
    char got[8] = {};
    EXPECT_EQ(stream.Read(got, 8), 4);
    EXPECT_EQ(std::string(got, 4), "6789");
    EXPECT_EQ(stream.Read(got, 8), 0);
    EXPECT_EQ(stream.Read(got, 0), 0);
    EXPECT_EQ(stream.Seek(-8, TSeekOrigin::soCurrent), 2);
    stream.ReadBuffer(got, 3);
    EXPECT_EQ(std::string(got, 3), "234");
    EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EReadError);
    EXPECT_THROW(stream.ReadBuffer(got, 8), EReadError);
}

TEST(HandleStream, ReportsNothingMovedOnAHandleThatRefuses) {
    const std::string path = "C:\\handle_stream_read_only";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    WriteFile(file, "abc", 3, &put, nullptr);
    CloseHandle(file);
    {
        THandleStream readOnly(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(readOnly.Handle());
        EXPECT_EQ(readOnly.Write("x", 1), 0);
        EXPECT_THROW(readOnly.WriteBuffer("x", 1), EWriteError);
        char got[3];
        readOnly.ReadBuffer(got, 3);
        EXPECT_EQ(std::string(got, 3), "abc");
    }
    DeleteFileA(path.c_str());
}

} // namespace
