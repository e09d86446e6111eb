// Every path of Crc32 against zlib's crc32, which is the value the check
// record stores, and against the bytewise path, which is the plain form of
// the computation: at each short length (where the paths hand over to one
// another), at the lengths about each fold's width from every start in a
// cache line, and over buffers fed in pieces. Each path is forced, so that
// those slower than the one this processor takes stay tested on it too.
#include "codec/Crc32.h"
#include "tests/support/DataGen.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr Crc32Path Paths[] = {Crc32Path::Bytewise, Crc32Path::SliceBy8, Crc32Path::CarrylessFold,
                               Crc32Path::WideCarrylessFold};

const char* Name(Crc32Path path) {
    switch (path) {
    case Crc32Path::Bytewise:
        return "Bytewise";
    case Crc32Path::SliceBy8:
        return "SliceBy8";
    case Crc32Path::CarrylessFold:
        return "CarrylessFold";
    case Crc32Path::WideCarrylessFold:
        return "WideCarrylessFold";
    }
    return "?";
}

uint32_t Zlib(uint32_t crc, const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

class Crc32Test : public testing::TestWithParam<Crc32Path> {
protected:
    void SetUp() override {
        if (!Crc.Has(GetParam())) GTEST_SKIP() << "this processor has no " << Name(GetParam());
    }
    uint32_t Ours(uint32_t crc, const uint8_t* data, size_t size) const {
        return Crc.Update(crc, data, size, GetParam());
    }
    uint32_t Plain(uint32_t crc, const uint8_t* data, size_t size) const {
        return Crc.Update(crc, data, size, Crc32Path::Bytewise);
    }
    // This path equals `reference` on `data` from each of the first `starts`
    // bytes at each of `sizes`, from 0 and from `running`, a value carried
    // in as the checking stream carries it.
    template <typename Reference, typename Sizes>
    void EqualsFromEveryStart(const Bytes& data, size_t starts, const Sizes& sizes,
                              uint32_t running, Reference reference) const {
        for (size_t start = 0; start < starts; ++start)
            for (const size_t size : sizes) {
                const uint8_t* at = data.data() + start;
                ASSERT_EQ(Ours(0, at, size), reference(0, at, size))
                    << "start " << start << " size " << size;
                ASSERT_EQ(Ours(running, at, size), reference(running, at, size))
                    << "start " << start << " size " << size;
            }
    }

    const Crc32 Crc;
};

// At nine bytes every path ends in its short form; the folds are held to
// the value by the tests below, against zlib and the bytewise path.
TEST_P(Crc32Test, CheckValue) {
    const auto* text = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(Ours(0, text, 9), 0xCBF43926u);
    EXPECT_EQ(Ours(0, text, 0), 0u);
    EXPECT_EQ(Ours(0x12345678, text, 0), 0x12345678u);
}

TEST_P(Crc32Test, EqualsZlibAtEveryShortLengthFromEveryAlignment) {
    const Bytes data = datagen::Random(512 + 16, 32);
    std::vector<size_t> sizes(513);
    std::iota(sizes.begin(), sizes.end(), size_t{0});
    EqualsFromEveryStart(data, 16, sizes, 0xA5A5A5A5, Zlib);
}

// The folds take 64 bytes (CarrylessFold) and 256 (WideCarrylessFold) per
// step, then 64 and 16 at a time, then single bytes: lengths on each side of
// those widths and of a few steps of each, the main loops run zero, one and
// more times, from every start in a 64-byte line.
TEST_P(Crc32Test, EqualsBytewiseAboutEveryFoldWidthFromEveryStartInALine) {
    constexpr size_t Lengths[] = {
        0,    1,    15,   16,   17,   31,   32,   63,   64,   65,    79,    80,   127,
        128,  129,  191,  192,  255,  256,  257,  271,  272,  319,   320,   383,  448,
        511,  512,  513,  527,  575,  576,  767,  768,  769,  1023,  1024,  1025, 1039,
        1279, 1280, 1281, 2047, 2048, 2049, 4095, 4096, 4111, 65535, 65536, 65537};
    const Bytes data = datagen::Random(65537 + 64, 41);
    EqualsFromEveryStart(data, 64, Lengths, 0x5A5A5A5A,
                         [this](uint32_t crc, const uint8_t* at, size_t size) {
                             return Plain(crc, at, size);
                         });
}

// The same bytes fed in pieces of odd sizes, each piece starting where the
// last ended (no longer at any alignment), as the checking stream feeds the
// CRC: every split gives the value of the whole.
TEST_P(Crc32Test, PiecesOfOddSizesGiveTheValueOfTheWhole) {
    const Bytes data = datagen::Random(200'003, 43);
    const uint32_t whole = Plain(0, data.data(), data.size());
    ASSERT_EQ(Ours(0, data.data(), data.size()), whole);
    constexpr size_t Pieces[][4] = {{1, 3, 5, 7},      {15, 17, 63, 65},     {255, 257, 1, 271},
                                    {511, 513, 17, 3}, {1023, 5, 4097, 255}, {65537, 3, 257, 15}};
    for (const auto& sizes : Pieces) {
        uint32_t crc = 0;
        size_t at = 0;
        for (size_t i = 0; at < data.size(); ++i) {
            const size_t size = std::min(data.size() - at, sizes[i % std::size(sizes)]);
            crc = Ours(crc, data.data() + at, size);
            at += size;
        }
        EXPECT_EQ(crc, whole) << "pieces of " << sizes[0] << ", " << sizes[1] << ", " << sizes[2]
                              << " and " << sizes[3] << " bytes";
    }
}

TEST_P(Crc32Test, EqualsZlibOverALargeBufferInRandomPieces) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const Bytes data = datagen::Random(5'000'000 + rng() % 1000, static_cast<uint32_t>(rng()));
    const uint32_t whole = Zlib(0, data.data(), data.size());
    ASSERT_EQ(Ours(0, data.data(), data.size()), whole);
    uint32_t pieces = 0;
    for (size_t at = 0; at < data.size();) {
        const size_t size = std::min<size_t>(data.size() - at, rng() % 300'000);
        pieces = Ours(pieces, data.data() + at, size);
        at += size;
    }
    EXPECT_EQ(pieces, whole);
}

TEST_P(Crc32Test, EveryFlippedBitChangesTheValue) {
    // Over more than one step of the widest fold, so that a lane dropped or
    // folded by the wrong constant shows here even if the lengths above
    // missed it.
    Bytes data = datagen::Random(1100, 5);
    const uint32_t good = Ours(0, data.data(), data.size());
    for (size_t bit = 0; bit < data.size() * 8; bit += 7) {
        data[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_EQ(Ours(0, data.data(), data.size()), Zlib(0, data.data(), data.size())) << bit;
        ASSERT_NE(Ours(0, data.data(), data.size()), good) << bit;
        data[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32Test, testing::ValuesIn(Paths),
                         [](const auto& param) { return std::string(Name(param.param)); });

TEST(Crc32, UpdateByTheFastestPathEqualsZlib) {
    const Crc32 crc;
    const Bytes data = datagen::Random(4096 + 5, 9);
    EXPECT_EQ(crc.Update(0, data.data(), data.size()), Zlib(0, data.data(), data.size()));
}

} // namespace
