// Parses the blocks of an input on worker threads and hands their tokens back
// in input order, with a bounded number of blocks in flight.
#pragma once

#include "codec/Token.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct BlockPlan {
    uint64_t Size;      // input bytes
    uint32_t BlockSize; // bytes per block, the last one shorter
    unsigned Threads;   // 1 parses on the calling thread
    uint32_t MaxWalk;   // for the MatchFinder
};

// Calls `consume(begin, tokens)` for every block in order on the calling
// thread. An exception from a worker or from `consume` stops the workers and
// propagates from here.
void ParseBlocks(std::span<const uint8_t> data, const BlockPlan& plan,
                 const std::function<void(uint64_t begin, const std::vector<Token>&)>& consume);
