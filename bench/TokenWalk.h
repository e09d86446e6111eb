// The floor under our decoder's speed: a walk over a payload's tokens that
// finds where each one starts and adds up what it would produce, but copies
// and writes nothing. Any decoder that takes the tokens one after another does
// at least this much work, so the benchmark shows it beside the real decode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class TokenWalk {
public:
    // A copy of the coded data of `payload` (header included) with zero slack
    // behind it, as the decoder's input buffer has. Raises Exception when the
    // header is short or its coded length does not match the payload.
    explicit TokenWalk(std::span<const uint8_t> payload);

    // Walks whole groups until the decoded length is reached; returns the
    // bytes their tokens produce, which for a well-formed stream is at least
    // the decoded length (the last group is walked whole, into the slack).
    // Never reads outside the copy: a stream that runs out ends the walk
    // early, with a smaller result.
    int64_t Walk() const;

    int64_t DecodedLength() const { return Decoded_; }

private:
    std::vector<uint8_t> Coded_;
    int64_t Decoded_ = 0;
};
