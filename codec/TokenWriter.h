// Writes tokens as coded data: a flag byte ahead of each group of up to eight
// token bodies.
#pragma once

#include "codec/Token.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TokenWriter {
public:
    // Receives the coded bytes in order, in pieces of whole groups.
    using Sink = std::function<void(const uint8_t* bytes, size_t size)>;

    explicit TokenWriter(Sink sink) : Sink_(std::move(sink)) {}

    // `source` points at the input bytes the token covers (a literal's and a
    // run's bodies are copied from there).
    void Put(const Token& token, const uint8_t* source);
    // Hands over what is still buffered. No flag byte follows a complete last
    // group: the decoder takes that one from its zeroed slack.
    void Finish();

    uint64_t CodedSize() const { return Flushed_ + Buffer_.size(); }
    uint64_t TokenCount() const { return Tokens_; }

private:
    Sink Sink_;
    std::vector<uint8_t> Buffer_;
    size_t FlagAt_ = 0;
    uint64_t Tokens_ = 0;
    uint64_t Flushed_ = 0;
};
