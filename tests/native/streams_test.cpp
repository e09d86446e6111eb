/*
 * Tests the stream classes, the exception texts and two string helpers by comparing results with
 * literal values. Transfers that must be exact run over a stream that moves a few bytes per call,
 * so their loops and their failures at either end are exercised without real files. Descriptor
 * ownership is checked on a pipe by asking the system whether the number is still open.
 */
#include "classlib/DescriptorStream.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Hands out or takes at most `step` bytes per call, and nothing past `limit`.
class TrickleStream : public TMemoryStream {
public:
    TrickleStream(std::vector<uint8_t> bytes, int32_t step, int64_t limit)
        : TMemoryStream(std::move(bytes)), Step_(step), Limit_(limit) {}
    int32_t Read(void* buffer, int32_t count) override {
        return TMemoryStream::Read(buffer, std::min(count, Step_));
    }
    int32_t Write(const void* buffer, int32_t count) override {
        // Room is counted from the stream's size, not its position, so it is right for writes that
        // append, as the tests' writes do. At the limit it is 0 and the write takes nothing.
        const auto room = static_cast<int32_t>(Limit_ - static_cast<int64_t>(Bytes().size()));
        return TMemoryStream::Write(buffer, std::min({count, Step_, room}));
    }

private:
    int32_t Step_;
    int64_t Limit_;
};

TEST(Streams, ReadBufferAndWriteBufferAreExactOverShortTransfers) {
    TrickleStream s({1, 2, 3, 4, 5, 6, 7}, 3, 100);
    uint8_t got[7] = {};
    s.ReadBuffer(got, 7);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    s.WriteBuffer(got, 7);
    EXPECT_EQ(s.Size(), 14);
    // The position is at the end here, so a request for one byte would fail; a request for none
    // must succeed and move nothing.
    s.ReadBuffer(got, 0);
    s.WriteBuffer(got, 0);
    EXPECT_EQ(s.Position(), 14);
}

TEST(Streams, ShortSourceAndFullDestinationRaiseWithTheLibraryTexts) {
    TrickleStream s({1, 2, 3}, 2, 5);
    uint8_t buffer[8] = {};
    try {
        // The three bytes arrive as 2 and 1, then a read gives 0 with one byte still owed, which
        // raises.
        s.ReadBuffer(buffer, 4);
        ADD_FAILURE();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "ストリームからの読み込みエラー");
    }
    try {
        s.WriteBuffer(buffer, 8);
        ADD_FAILURE();
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message, "ストリームへの書き込みエラー");
    }
    // The 2 bytes that fitted before the failure stay written: 3 + 2 = 5.
    EXPECT_EQ(s.Size(), 5);
}

TEST(Streams, ViewAndMemoryStreamsSeekAndRead) {
    const uint8_t bytes[] = {10, 20, 30, 40};
    TViewStream view(bytes, 4);
    EXPECT_EQ(view.Size(), 4);
    view.SetPosition(2);
    uint8_t got[2];
    view.ReadBuffer(got, 2);
    EXPECT_EQ(got[0], 30);
    EXPECT_EQ(view.Read(got, 1), 0);
    EXPECT_EQ(view.Write(got, 1), 0);
    // From position 4 this would land on -1.
    EXPECT_THROW(view.Seek(-5, TSeekOrigin::soCurrent), EStreamError);

    TMemoryStream memory;
    memory.WriteBuffer(bytes, 4);
    memory.SetPosition(1);
    // Writing inside the data replaces 20 with 10 and keeps the bytes after it.
    memory.WriteBuffer(bytes, 1);
    EXPECT_EQ(memory.Bytes(), (std::vector<uint8_t>{10, 10, 30, 40}));
}

TEST(Exceptions, NamedFailuresCarryTheNameInTheLibraryText) {
    // A name with a placeholder of its own must come through as it is.
    const AnsiString name = "C:\\game\\%s.mbl";
    EXPECT_EQ(EFCreateError(name).Message, "ファイル C:\\game\\%s.mbl を作成できません");
    EXPECT_EQ(EResNotFound("SCR2").Message, "SCR2 リソースが見つかりません");
    EXPECT_EQ(EOutOfMemory().Message, "メモリが不足しています");
    EXPECT_STREQ(EReadError().what(), "ストリームからの読み込みエラー");
}

// The two ends of a pipe, closed at the end of the test unless a stream that
// owns one has closed it already.
struct Pipe {
    int Ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(Ends), 0); }
    ~Pipe() {
        // An end may hold -1 if the pipe was not made, or a number already closed by its owner;
        // both are skipped.
        for (const int fd : Ends)
            if (fd >= 0 && ::fcntl(fd, F_GETFD) != -1) ::close(fd);
    }
};

TEST(DescriptorStream, MovesBytesAndClosesOnlyWhatItOwns) {
    Pipe pipe;
    {
        TDescriptorStream writer(pipe.Ends[1], false);
        writer.WriteBuffer("abc", 3);
    }
    EXPECT_NE(::fcntl(pipe.Ends[1], F_GETFD), -1) << "a borrowed descriptor was closed";
    {
        // This owner must close the write end, or the read past the fifth byte below would wait
        // instead of failing.
        TDescriptorStream writer(pipe.Ends[1], true);
        writer.WriteBuffer("de", 2);
    }
    EXPECT_EQ(::fcntl(pipe.Ends[1], F_GETFD), -1) << "an owned descriptor was left open";

    TDescriptorStream reader(pipe.Ends[0], false);
    char got[5];
    reader.ReadBuffer(got, 5);
    EXPECT_EQ(std::string(got, 5), "abcde");
    // The writer is gone: the end of the input, then no seeking on a pipe.
    EXPECT_THROW(reader.ReadBuffer(got, 1), EReadError);
    EXPECT_THROW(reader.Position(), EStreamError);
}

TEST(Format, ReplacesOnlyTheFirstPlaceholderAndNeverReadsTheArgument) {
    // The inserted %s is not scanned again, so the result reads like the template; the last case
    // shows that a replacement does happen.
    EXPECT_EQ(Format("a %s b %s", "%s"), "a %s b %s");
    EXPECT_EQ(Format("none", "x"), "none");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(IntToStr, GivesTheTextOfToString) {
    // INT_MIN has no positive counterpart in int, so negating it first would overflow.
    for (const int value : {0, 7, 10, 42, 1026, -1, -12, INT_MAX, INT_MIN})
        EXPECT_EQ(IntToStr(value), std::to_string(value)) << value;
}

} // namespace
