// The harness must never time a codec that gets the data wrong, nor report a
// figure it did not measure: every adapter restores awkward inputs exactly and
// fails loudly when its output buffer is one byte short.
#include "Codecs.h"
#include "Exceptions.h"
#include "Measure.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// Text-like data with long and short repeats, longer than our decoder's
// 2 MiB flush threshold so that it writes several pieces.
Bytes WordSoup(size_t size, uint32_t seed) {
    static const char* const Words[] = {"the ",   "payload ", "window ", "flag ", "token ",
                                        "match ", "literal ", "run ",    "\n",    "of "};
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(size);
    while (b.size() < size) {
        const std::string w = Words[rng() % std::size(Words)];
        b.insert(b.end(), w.begin(), w.end());
        b.push_back(static_cast<uint8_t>('a' + rng() % 26));
    }
    b.resize(size);
    return b;
}

struct Input {
    const char* Name;
    Bytes Data;
};

std::vector<Input> Inputs() {
    return {{"one byte", Bytes{0x41}},
            {"random 100000", RandomBytes(100000, 7)},
            {"zeros 256 KiB", Bytes(1 << 18, 0)},
            {"words 2.25 MiB", WordSoup(9 << 18, 11)}};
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
    const Bytes data = WordSoup(300000, 3);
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
