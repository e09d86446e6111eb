// The optimal parse: the token sequence of least total bits (and, among
// those, the fewest tokens), found as a shortest path over the input
// positions with the exact per-class matches of MatchFinder as edges.
//
// Long inputs are parsed in blocks to bound memory and to parse blocks in
// parallel: a block's tokens may refer back into earlier blocks but end at
// the block's end, a loss of at most a few bytes per block. One block is
// parsed exactly.
#pragma once

#include "codec/MatchFinder.h"
#include "codec/Token.h"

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
    void RelaxAll(uint32_t at, uint32_t span, const ClassMatches& m);
    void Improve(uint32_t at, int64_t key, TokenKind kind, uint32_t length, uint32_t distance);

    bool Plain_;
    MatchFinder Finder_;

    // The best (bits, tokens) of reaching a block position as one ordered
    // key, for the positions a token can still leave from or reach: a ring
    // indexed by position, larger than the longest token and the windows'
    // reach back.
    static constexpr uint32_t KeyRing = 2 * payload::MaxTokenLength;
    int64_t& KeyAt(uint32_t position) { return Key_[position & (KeyRing - 1)]; }
    std::vector<int64_t> Key_;
    // The matches of the positions the parse is at, found in batches.
    static constexpr uint32_t MatchBatch = 4096;
    static constexpr uint32_t MatchRing = 2 * MatchBatch;
    std::vector<ClassMatches> Matches_;
    // Per block position: the last token of its best path.
    std::vector<uint32_t> Last_;
};
