// The encoding half of the payload format (see PayloadFormat.h): an optimal
// parse, the smallest coded size the format's four token kinds can reach,
// preferring fewer tokens among parses of equal size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Inputs of this size or more cannot be described by the header's signed
// 32-bit lengths.
inline constexpr uint64_t MaxEncodeInput = 0x7FFFFFFF;

// Called now and then with the number of input bytes parsed so far.
using EncodeProgress = std::function<void(uint64_t done, uint64_t total)>;

// Returns a complete payload stream: header (packer signature, coded and
// decoded lengths, reserved 0) and coded data. Raises EPayloadError for an
// input of MaxEncodeInput bytes or more.
std::vector<uint8_t> EncodePayload(std::span<const uint8_t> data,
                                   const EncodeProgress& progress = {});
