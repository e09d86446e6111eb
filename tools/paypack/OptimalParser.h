// The optimal parse: the token sequence of least total bits (and, among
// those, the fewest tokens), found as a shortest path over the input
// positions with the exact per-class matches of MatchFinder as edges.
//
// Long inputs are parsed in blocks to bound memory and to parse blocks in
// parallel: a block's tokens may refer back into earlier blocks but end at
// the block's end, a loss of at most a few bytes per block. One block is
// parsed exactly.
#pragma once

#include "MatchFinder.h"
#include "Token.h"

#include <cstdint>
#include <span>
#include <vector>

class OptimalParser {
public:
    // `plain` relaxes every token length one by one instead of using the
    // window minima that give the same costs faster. For tests.
    // `maxWalk` is passed to the MatchFinder.
    explicit OptimalParser(std::span<const uint8_t> data, bool plain = false,
                           uint32_t maxWalk = MatchFinder::DefaultMaxWalk);

    // Replaces `tokens` with the parse of data[begin, end). Blocks may be
    // parsed in any order.
    void ParseBlock(uint64_t begin, uint64_t end, std::vector<Token>& tokens);

private:
    void RelaxAll(uint32_t at, uint32_t span);
    void Improve(uint32_t at, int64_t key, TokenKind kind, uint32_t length, uint32_t distance);

    bool Plain_;
    MatchFinder Finder_;

    // Per block position: its matches, the best (bits, tokens) of reaching
    // it as one ordered key, and the last token of that path.
    std::vector<ClassMatches> Matches_;
    std::vector<int64_t> Key_;
    std::vector<uint32_t> Last_;
};
