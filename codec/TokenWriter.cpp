#include "codec/TokenWriter.h"

#include <cstring>

using namespace payload;

namespace {
constexpr size_t FlushAt = 1 << 16;
}

void TokenWriter::Put(const Token& token, const uint8_t* source) {
    const unsigned bit = static_cast<unsigned>(Tokens_ & 7);
    if (bit == 0) {
        if (Buffer_.size() >= FlushAt) {
            Sink_(Buffer_.data(), Buffer_.size());
            Flushed_ += Buffer_.size();
            Buffer_.clear();
        }
        FlagAt_ = Buffer_.size();
        Buffer_.push_back(0);
    }
    ++Tokens_;
    const uint32_t length = token.Length;
    const uint32_t code = token.Distance - 1u;
    if (token.Kind == TokenKind::Literal) {
        Buffer_.push_back(*source);
        return;
    }
    Buffer_[FlagAt_] = static_cast<uint8_t>(Buffer_[FlagAt_] | (0x80u >> bit));
    switch (token.Kind) {
    case TokenKind::Literal:
        break;
    case TokenKind::Run:
        Buffer_.push_back(static_cast<uint8_t>((length - RunMinLength) << 2 | 3));
        Buffer_.insert(Buffer_.end(), source, source + length);
        break;
    case TokenKind::Short:
        Buffer_.push_back(static_cast<uint8_t>(code << 2 | (length - ShortMinLength)));
        break;
    case TokenKind::Near:
        Buffer_.push_back(static_cast<uint8_t>(0x80 | code >> 4));
        Buffer_.push_back(static_cast<uint8_t>((code & 15) << 4 | (length - NearMinLength)));
        break;
    case TokenKind::Far:
        Buffer_.push_back(static_cast<uint8_t>(0xC0 | code >> 8));
        Buffer_.push_back(static_cast<uint8_t>(code));
        Buffer_.push_back(length == 4096   ? FarLength4096
                          : length == 1024 ? FarLength1024
                          : length == 256  ? FarLength256
                                           : static_cast<uint8_t>(length - FarMinLength));
        break;
    }
}

void TokenWriter::Finish() {
    if (!Buffer_.empty()) Sink_(Buffer_.data(), Buffer_.size());
    Flushed_ += Buffer_.size();
    Buffer_.clear();
}
