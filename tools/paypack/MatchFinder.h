// Exact match finding for the optimal parse.
//
// The parse only needs, per position, the longest match in each distance
// class of the format (short: distance up to 32, near: up to 1024, far: up to
// 16384), because a token's cost depends on its class alone and every prefix
// of a match is a match too. The finder is a binary tree over the suffixes in
// the 16 KiB window, one tree per hash of the first three bytes, rooted at the
// newest position (two-byte matches, useful only to short tokens, come from a
// table of the last position of each byte pair); a search walks from the root towards older
// positions, so it sees distances in increasing order, and it meets the nearest suffix of every
// match length it could report. No search depth is cut, so the result is
// exact; the cost is a slower walk on degenerate data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Longest match of each class starting at one position; a length below the
// class's minimum means "none". Lengths are capped at the class's largest
// token (4, 18, 4096) and at the end of the input.
struct ClassMatches {
    uint16_t FarLength = 0;
    uint16_t FarDistance = 0;
    uint16_t NearDistance = 0;
    uint8_t NearLength = 0;
    uint8_t ShortLength = 0;
    uint8_t ShortDistance = 0;
};

class MatchFinder {
public:
    // `maxWalk` bounds the nodes one search visits (0: no bound). The walk
    // is exact until it is cut; trees only grow that deep on degenerate
    // data such as long stretches of zeros with sparse values between them,
    // where a search could otherwise visit thousands of nodes.
    explicit MatchFinder(std::span<const uint8_t> data, uint32_t maxWalk = DefaultMaxWalk);
    static constexpr uint32_t DefaultMaxWalk = 64;

    // Positions are visited once each, in increasing order from 0 or from
    // where Restart put the finder; each call searches position `Next()` and
    // inserts it into the window.
    ClassMatches FindNext();
    uint64_t Next() const { return Next_; }

    // Forgets the window and goes on from `position`, first taking in the
    // window before it so that the matches found from there on are exactly
    // those of a finder that had visited every position.
    void Restart(uint64_t position);

private:
    std::span<const uint8_t> Data_;
    uint32_t MaxWalk_;
    uint64_t Next_ = 0;
    // Newest position with each two-byte prefix, and with each hash of a
    // three-byte prefix; Empty when none yet.
    std::vector<uint32_t> PairHead_;
    std::vector<uint32_t> Head_;
    // The smaller and the larger child of each window position, side by
    // side at twice its position modulo the ring size; the ring is larger
    // than the window so a position's slot is never the slot of a node still
    // in reach.
    std::vector<uint32_t> Child_;

    // Long matches the previous search met. One position on, the same
    // distance still matches for one byte less, so the comparison there can
    // start that far in: inside a long repetition each search then costs
    // little instead of a compare of thousands of bytes.
    struct Hint {
        uint32_t Distance;
        uint32_t Length;
    };
    static constexpr size_t MaxHints = 8;
    // The previous search's hints and the current one's, alternating.
    Hint Hints_[2][MaxHints] = {};
    size_t HintSet_ = 0;
    size_t HintCount_ = 0;
};

// The plain search the finder must equal: every distance tried, byte by byte.
// For tests.
ClassMatches FindMatchesPlainly(std::span<const uint8_t> data, uint64_t position);
