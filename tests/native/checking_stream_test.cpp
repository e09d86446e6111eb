// The checking stream counts and checks exactly the bytes its destination
// accepted, so that a short write can never be taken for a verified file.
#include "codec/CheckingStream.h"

#include "classlib/Exceptions.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadEncoder.h"
#include "tests/native/support/PayloadBuilder.h"
#include "tests/support/DataGen.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

using testsupport::Bytes;
using testsupport::LimitedStream;

namespace {

uint32_t Zlib(const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

Bytes Sample(size_t size) {
    return datagen::Letters(size, 13, 7);
}

TEST(CheckingStream, ADecodeThroughItGivesTheRecordOfTheOriginal) {
    // More than one flush of the decoder's window, so the value is carried
    // across pieces.
    const Bytes data = Sample(5'000'000);
    const Bytes stream = EncodePayload(data);
    for (const bool toDestination : {true, false}) {
        SCOPED_TRACE(toDestination ? "to a destination" : "counted only");
        TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
        TMemoryStream destination;
        TCheckingStream checking(toDestination ? &destination : nullptr);
        DecodePayload(source, checking);
        EXPECT_EQ(checking.Count(), data.size());
        EXPECT_EQ(checking.Crc(), Zlib(data.data(), data.size()));
        EXPECT_TRUE(checking.Matches({static_cast<uint32_t>(data.size()), checking.Crc()}));
        EXPECT_EQ(destination.Bytes().size(), toDestination ? data.size() : 0u);
    }
}

TEST(CheckingStream, CountsOnlyWhatTheDestinationAccepted) {
    const Bytes data = Sample(1000);
    LimitedStream destination(600);
    TCheckingStream checking(&destination);
    EXPECT_EQ(checking.Write(data.data(), 400), 400);
    EXPECT_EQ(checking.Write(data.data() + 400, 400), 200);
    EXPECT_EQ(checking.Write(data.data() + 600, 400), 0);
    EXPECT_THROW(checking.WriteBuffer(data.data() + 600, 1), EWriteError);
    EXPECT_EQ(checking.Count(), 600u);
    EXPECT_EQ(checking.Crc(), Zlib(data.data(), 600));
    const uint32_t wholeCrc = Zlib(data.data(), data.size());
    EXPECT_FALSE(checking.Matches({1000, wholeCrc}));
}

// What the decoder digests ahead is counted by the writes that carry it, in
// whatever pieces they come, and what follows is read as before.
TEST(CheckingStream, BytesDigestedAheadAreNotReadAgain) {
    const Bytes data = Sample(1000);
    TMemoryStream destination;
    TCheckingStream checking(&destination);
    checking.Digest(data.data(), 700);
    EXPECT_EQ(checking.Count(), 0u);
    EXPECT_EQ(checking.Write(data.data(), 300), 300);
    EXPECT_EQ(checking.Write(data.data() + 300, 600), 600); // 400 known, 200 new
    EXPECT_EQ(checking.Write(data.data() + 900, 100), 100);
    EXPECT_EQ(checking.Count(), 1000u);
    EXPECT_EQ(checking.Crc(), Zlib(data.data(), data.size()));
    EXPECT_TRUE(destination.Bytes() == data);
}

TEST(CheckingStream, MatchesNeedsBothTheCountAndTheCrc) {
    const Bytes data = Sample(100);
    TCheckingStream checking(nullptr);
    checking.WriteBuffer(data.data(), 100);
    const uint32_t crc = Zlib(data.data(), 100);
    EXPECT_TRUE(checking.Matches({100, crc}));
    EXPECT_FALSE(checking.Matches({99, crc}));
    EXPECT_FALSE(checking.Matches({100, crc ^ 1}));
}

TEST(CheckingStream, ReportsItsPositionAndRefusesToMove) {
    TCheckingStream checking(nullptr);
    checking.WriteBuffer("abc", 3);
    EXPECT_EQ(checking.Position(), 3);
    EXPECT_EQ(checking.Seek(0, TSeekOrigin::soEnd), 3);
    EXPECT_EQ(checking.Seek(3, TSeekOrigin::soBeginning), 3);
    EXPECT_THROW(checking.SetPosition(0), EWriteError);
    EXPECT_THROW(checking.Seek(-1, TSeekOrigin::soCurrent), EWriteError);
    uint8_t byte;
    EXPECT_EQ(checking.Read(&byte, 1), 0);
}

} // namespace
