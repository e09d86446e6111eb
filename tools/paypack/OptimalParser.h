// The optimal parse: the token sequence of least total bits (and, among
// those, the fewest tokens), found as a shortest path over the input
// positions with the exact per-class matches of MatchFinder as edges.
//
// The input is parsed in blocks so memory stays bounded: each block's path is
// computed a little beyond the block's end and cut at its last position
// inside the block, the next block starting there with the window carried
// over. An input no longer than one block plus the lookahead is parsed in
// one piece, exactly.
#pragma once

#include "MatchFinder.h"
#include "Token.h"

#include <cstdint>
#include <span>
#include <vector>

struct ParseOptions {
    uint32_t BlockSize = 1u << 20;
    uint32_t Lookahead = 1u << 16;
    // Relax every token length one by one instead of the window minima that
    // give the same costs faster. For tests.
    bool Plain = false;
};

class OptimalParser {
public:
    explicit OptimalParser(std::span<const uint8_t> data, ParseOptions options = {});

    // Replaces `tokens` with the tokens of the next stretch of input; returns
    // false, leaving `tokens` empty, once the whole input has been parsed.
    bool NextBlock(std::vector<Token>& tokens);
    uint64_t Parsed() const { return Begin_; }

private:
    void FindMatchesUpTo(uint64_t end);
    void RelaxAll(uint32_t at, uint32_t span);
    void Improve(uint32_t at, int64_t key, TokenKind kind, uint32_t length, uint32_t distance);

    std::span<const uint8_t> Data_;
    ParseOptions Options_;
    MatchFinder Finder_;
    uint64_t Begin_ = 0;

    // Matches of the positions from Begin_ on that the finder has passed.
    std::vector<ClassMatches> Matches_;
    // Per block position: the best (bits, tokens) of reaching it, as one
    // ordered key, and the last token of that path.
    std::vector<int64_t> Key_;
    std::vector<TokenKind> Kind_;
    std::vector<uint16_t> Length_;
    std::vector<uint16_t> Distance_;
};
