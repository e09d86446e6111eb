// The codecs the benchmark compares: ours and its peers from the system's
// libraries, behind one shape so every codec is measured the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct Codec {
    const char* Name;
    // Whether the table shows this codec's pack speed; the others are packed
    // once, for their size only.
    bool TimedPack;
    // Extra output capacity the decoder may need past the original size.
    size_t OutputSlack;
    std::vector<uint8_t> (*Pack)(std::span<const uint8_t> data);
    // Decodes into `out`, whose size is the capacity; returns the bytes
    // produced. Raises Exception when the codec reports a failure.
    size_t (*Unpack)(std::span<const uint8_t> packed, std::span<uint8_t> out);
};

// Ours first, then LZ4 default, whose decode speed the table relates the
// others to, then the rest.
std::span<const Codec> BenchCodecs();

inline constexpr size_t ReferenceCodec = 1; // index of LZ4 default in BenchCodecs()
