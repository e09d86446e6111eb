// Every path of Crc32 against zlib's crc32, which is the value the check
// record stores: at each short length (where the paths hand over to one
// another), from every misaligned start, and over a large buffer split at
// random points.
#include "codec/Crc32.h"
#include "tests/support/DataGen.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr Crc32Path Paths[] = {Crc32Path::Bytewise, Crc32Path::SliceBy8, Crc32Path::CarrylessFold};

const char* Name(Crc32Path path) {
    switch (path) {
    case Crc32Path::Bytewise:
        return "Bytewise";
    case Crc32Path::SliceBy8:
        return "SliceBy8";
    case Crc32Path::CarrylessFold:
        return "CarrylessFold";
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

    const Crc32 Crc;
};

TEST_P(Crc32Test, CheckValue) {
    const auto* text = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(Ours(0, text, 9), 0xCBF43926u);
    EXPECT_EQ(Ours(0, text, 0), 0u);
    EXPECT_EQ(Ours(0x12345678, text, 0), 0x12345678u);
}

TEST_P(Crc32Test, EqualsZlibAtEveryShortLengthFromEveryAlignment) {
    const Bytes data = datagen::Random(512 + 16, 32);
    for (size_t start = 0; start < 16; ++start)
        for (size_t size = 0; size <= 512; ++size) {
            const uint8_t* at = data.data() + start;
            ASSERT_EQ(Ours(0, at, size), Zlib(0, at, size))
                << "start " << start << " size " << size;
            // A running value carried in, as the checking stream carries it.
            ASSERT_EQ(Ours(0xA5A5A5A5, at, size), Zlib(0xA5A5A5A5, at, size))
                << "start " << start << " size " << size;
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
    // Over more than one fold step, so that a lane dropped or folded by the
    // wrong constant shows here even if the lengths above missed it.
    Bytes data = datagen::Random(300, 5);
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
