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
// match length it could report. The insides of long runs of one byte are
// settled without the tree (see Run below). No search depth is cut by
// default, so the result is exact.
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
    // `maxWalk` bounds the nodes one search visits (0, the default: no
    // bound, the search is exact). A bound cuts the walk, and the tree below
    // the cut, where a search would have to go deep; runs of one byte do
    // not make trees deep, as their insides are kept out of them.
    explicit MatchFinder(std::span<const uint8_t> data, uint32_t maxWalk = DefaultMaxWalk);
    static constexpr uint32_t DefaultMaxWalk = 0;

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

    // Runs of one byte longer than ShortRun. A position inside such a run,
    // other than its first, with more than ShortRun bytes of the run ahead,
    // stays out of the tree: the distance 1 already matches to the run's
    // end, and a longer match needs an earlier run of the byte with the same
    // bytes after it, found from the runs below in closed form. A search from
    // elsewhere that could match such a position meets a nearer one in the
    // tree that matches as far, except from the first position of a run
    // (settled from the runs below) and at distance 1 (recorded directly).
    // Tree searches then never walk the chain a run would build.
    static constexpr uint32_t ShortRun = 16;
    struct Run {
        uint32_t Start;
        uint32_t End;    // first position after the run
        uint32_t Length; // End - Start, at most LengthCap
    };
    // Run lengths beyond a token's reach are told apart no further.
    static constexpr uint32_t LengthCap = 4098;
    // The earlier runs of each byte, oldest first; from Old_[b] on, ending
    // within the window.
    std::vector<Run> Runs_[256];
    uint32_t Old_[256] = {};
    // The run around the positions now searched: its end is known once the
    // scan has met it (Scanned_ is then End); until then only that the run
    // goes on to Scanned_.
    Run Current_ = {};
    uint32_t Scanned_ = 0;
    bool EndKnown_ = false;
    // Whether the current run is in Runs_ yet.
    bool Listed_ = true;
    // Earlier runs of the current run's byte that give a match longer than
    // the run's remainder: their length, the distance (the same from every
    // position of the run) and how far the bytes after both runs agree.
    struct Longer {
        uint32_t Length;
        uint32_t Distance;
        uint32_t Tail;
    };
    std::vector<Longer> Longer_;

    bool InCurrentRun(uint32_t position) const;
    void EnterRun(uint32_t position);
    void ScanRun();
    void ListRun();
    void RecordLonger(ClassMatches& m, uint32_t remaining, uint32_t limit) const;
    void RecordRunInsides(ClassMatches& m, uint32_t position, uint32_t remaining,
                          uint32_t limit) const;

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
