#include "codec/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(Crc32, EqualsZlibOverRandomSizesAndSplits) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> data(rng() % 5000);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        const size_t split = data.empty() ? 0 : rng() % (data.size() + 1);
        uint32_t ours = Crc32Update(0, data.data(), split);
        ours = Crc32Update(ours, data.data() + split, data.size() - split);
        const auto theirs =
            static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        ASSERT_EQ(ours, theirs) << "size " << data.size() << " split " << split;
    }
    EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
}

} // namespace
