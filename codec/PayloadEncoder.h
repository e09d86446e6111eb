// The encoding half of the payload format (see PayloadFormat.h): an optimal
// parse, the smallest coded size the format's four token kinds can reach,
// preferring fewer tokens among parses of equal size.
#pragma once

#include "classlib/Streams.h"
#include "codec/PayloadError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The largest input a payload can describe: the header's lengths are signed
// 32-bit counts, so 2 GiB or more is refused.
inline constexpr uint64_t MaxEncodeInput = 0x7FFFFFFF;

// Raises EPayloadError when `size` bytes cannot be encoded. Callers that read
// their input first can ask before reading.
void CheckEncodable(uint64_t size);

// Called after each block with the number of input bytes parsed so far.
using EncodeProgress = std::function<void(uint64_t done, uint64_t total)>;

struct EncodeOptions {
    // Blocks parsed at once, each by a thread of its own; 0 takes one per
    // processor, at most 8. The output does not depend on it.
    unsigned Threads = 0;
    // Input bytes parsed as one piece: memory grows with it, and every block
    // boundary may cost a few bytes of output.
    uint32_t BlockSize = 1u << 20;
    // Nodes one match search may visit (see MatchFinder); 0, the default,
    // bounds nothing and keeps the parse optimal. A bound only trades size
    // for time on data whose trees grow deep.
    uint32_t MaxWalk = 0;
};

// Returns a complete payload stream: header (packer signature, coded and
// decoded lengths, reserved 0) and coded data. Raises EPayloadError for an
// input larger than MaxEncodeInput, checked before any byte is read, and for
// coded data that would not fit the header's signed length.
std::vector<uint8_t> EncodePayload(std::span<const uint8_t> data,
                                   const EncodeProgress& progress = {},
                                   const EncodeOptions& options = {});

// The same stream written to `destination` as it is produced, so the coded
// data is never held whole; the header is written first with a coded length
// of 0 and rewritten at the end, so the destination must be seekable. Returns
// the number of bytes written. On an error the destination holds a partial
// stream. Stream errors propagate unchanged.
int64_t EncodePayload(std::span<const uint8_t> data, TStream& destination,
                      const EncodeProgress& progress = {}, const EncodeOptions& options = {});
