// The harness must never time a codec that gets the data wrong, nor report a
// figure it did not measure: every adapter restores awkward inputs exactly and
// fails loudly when its output buffer is one byte short.
#include "bench/Codecs.h"
#include "bench/Measure.h"
#include "bench/TokenWalk.h"
#include "classlib/Exceptions.h"
#include "codec/PayloadFormat.h"
#include "tests/support/DataGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Input {
    const char* Name;
    Bytes Data;
};

std::vector<Input> Inputs() {
    // The text is longer than our decoder's 2 MiB flush threshold, so that
    // it writes several pieces.
    return {{"one byte", Bytes{0x41}},
            {"random 100000", datagen::Random(100000, 7)},
            {"zeros 256 KiB", Bytes(1 << 18, 0)},
            {"mixed 1 MiB", datagen::Mixed(1 << 20, 3)},
            {"text 2.25 MiB", datagen::Text(9 << 18, 11)}};
}

TEST(BenchCodecs, EveryCodecRestoresEveryInput) {
    for (const Input& input : Inputs()) {
        for (const Codec& codec : BenchCodecs()) {
            SCOPED_TRACE(std::string(codec.Name) + ", " + input.Name);
            const Bytes packed = codec.Pack(input.Data);
            Bytes out(input.Data.size() + codec.OutputSlack, 0xEE);
            const size_t produced = codec.Unpack(packed, out);
            ASSERT_EQ(produced, input.Data.size());
            out.resize(produced);
            EXPECT_TRUE(out == input.Data);
        }
    }
}

TEST(BenchCodecs, OutputOneByteShortRaises) {
    const Bytes data = datagen::Text(300000, 3);
    for (const Codec& codec : BenchCodecs()) {
        SCOPED_TRACE(codec.Name);
        const Bytes packed = codec.Pack(data);
        Bytes out(data.size() - 1);
        EXPECT_THROW(codec.Unpack(packed, out), Exception);
    }
}

TEST(BenchCodecs, LzFourDefaultIsTheReference) {
    EXPECT_STREQ(BenchCodecs()[ReferenceCodec].Name, "lz4");
}

// A payload from coded bytes, with its header.
Bytes WithHeader(const Bytes& coded, int32_t decoded) {
    Bytes p(payload::HeaderSize + coded.size(), 0);
    payload::StoreLE32(p.data() + 4, static_cast<uint32_t>(coded.size()));
    payload::StoreLE32(p.data() + 8, static_cast<uint32_t>(decoded));
    std::copy(coded.begin(), coded.end(), p.begin() + payload::HeaderSize);
    return p;
}

// The walk counts what the tokens produce, every kind and the special far
// lengths included, or it would measure less work than a decode does. It
// walks whole groups, so the slack's zeros fill the last one with literals.
TEST(TokenWalk, CountsWhatEveryTokenKindProduces) {
    struct Case {
        const char* Name;
        Bytes Coded;
        int32_t Decoded;
        int64_t Produced;
    };
    const Case cases[] = {
        {"literal, short match", {0x40, 'A', 0x02}, 5, 5 + 6},
        {"literal, near match", {0x40, 'A', 0x80, 0x0F}, 19, 19 + 6},
        {"literal, far 4096", {0x40, 'A', 0xC0, 0x00, 0xFF}, 4097, 4097 + 6},
        {"literal, far 1024, far 256",
         {0x60, 'A', 0xC0, 0x00, 0xFE, 0xC0, 0x00, 0xFD},
         1281,
         1281 + 5},
        {"literal run of 9, then a short match past the length",
         {0xC0, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x06},
         10,
         13 + 6},
        {"eight literals, a flag byte, one more", {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 9}, 9, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TokenWalk(WithHeader(c.Coded, c.Decoded)).Walk(), c.Produced);
    }
}

TEST(TokenWalk, WalksOurPayloadsToTheirLength) {
    for (const Input& input : Inputs()) {
        SCOPED_TRACE(input.Name);
        const TokenWalk walk(BenchCodecs()[0].Pack(input.Data));
        const int64_t produced = walk.Walk();
        EXPECT_GE(produced, static_cast<int64_t>(input.Data.size()));
        EXPECT_LE(produced, static_cast<int64_t>(input.Data.size()) + 8 * payload::MaxTokenLength);
    }
}

TEST(TokenWalk, StopsAtTheEndOfBadData) {
    // Every byte a coded token: a run of 40 at each step races past the end.
    EXPECT_LT(TokenWalk(WithHeader(Bytes(1000, 0xFF), 1 << 30)).Walk(), 1 << 30);
    EXPECT_LT(TokenWalk(WithHeader(Bytes(1000, 0x9F), 1 << 30)).Walk(), 1 << 30);
    Bytes cut = WithHeader(Bytes(10, 0), 80);
    cut.pop_back();
    EXPECT_THROW(TokenWalk{cut}, Exception);
}

TEST(Measure, MedianOfOddAndEvenCounts) {
    EXPECT_EQ(Median({5}), 5);
    EXPECT_EQ(Median({3, 1, 2}), 2);
    EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Median({9, 1, 1000, 2, 3}), 3);
}

TEST(Measure, EveryTaskRunsAtLeastOncePerRound) {
    int calls[2] = {0, 0};
    const std::vector<RateTask> tasks = {{1000000, [&calls] { ++calls[0]; }},
                                         {2000000, [&calls] { ++calls[1]; }}};
    const std::vector<double> rates = MedianRates(tasks, 3, 0);
    EXPECT_EQ(calls[0], 3);
    EXPECT_EQ(calls[1], 3);
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_GT(rates[0], 0);
    EXPECT_GT(rates[1], 0);
}

} // namespace
