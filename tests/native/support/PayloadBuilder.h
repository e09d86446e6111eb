// Test helpers for payload streams: a builder that assembles coded data token
// by token (flag bytes handled) while keeping the bytes a decoder must produce,
// and destination streams that record or refuse writes.
#pragma once

#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "codec/PayloadFormat.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A whole payload stream: header (packer signature, the given lengths, reserved
// 0) followed by `coded`. The coded length written is coded.size() unless
// `codedLengthField` says otherwise (for lying headers).
inline Bytes MakeStream(const Bytes& coded, int32_t decodedLength, int64_t codedLengthField = -1) {
    payload::PayloadHeader header{};
    for (int i = 0; i < 4; ++i)
        header.Signature[i] = payload::PackerSignature[i];
    header.CodedLength = static_cast<int32_t>(
        codedLengthField < 0 ? static_cast<int64_t>(coded.size()) : codedLengthField);
    header.DecodedLength = decodedLength;
    uint8_t raw[payload::HeaderSize];
    payload::SerializeHeader(header, raw);
    Bytes stream(payload::HeaderSize + coded.size());
    std::copy(raw, raw + payload::HeaderSize, stream.begin());
    std::copy(coded.begin(), coded.end(), stream.begin() + payload::HeaderSize);
    return stream;
}

// Appends tokens; a flag byte is opened before the first token of each group of
// eight. A stream of exactly 8k tokens therefore ends without its next flag
// byte: the decoder takes that one from the slack.
//
// Expected() is what a decoder produces for the tokens added so far, computed
// byte by byte. A match reaching before the first byte, and Raw bytes, make it
// meaningless; the builder does not check distances, so malformed streams can
// be built too. Lengths and distances outside a token's range throw the
// class library's Exception (a mistake in the test, not a case to test):
// the runtime's std::invalid_argument would bring the replaced raisers back
// into the tests of what ships, which fails their link.
class PayloadBuilder {
public:
    PayloadBuilder& Literal(uint8_t byte) {
        OpenToken(false);
        Coded_.push_back(byte);
        Expected_.push_back(byte);
        return *this;
    }

    // Each byte as its own literal token.
    PayloadBuilder& Literals(std::span<const uint8_t> bytes) {
        for (uint8_t b : bytes)
            Literal(b);
        return *this;
    }
    PayloadBuilder& Literals(std::string_view text) { return Literals(ToBytes(text)); }

    // A literal run of 9 to 40 bytes.
    PayloadBuilder& Run(std::span<const uint8_t> bytes) {
        const auto n = static_cast<int32_t>(bytes.size());
        Require(n >= payload::RunMinLength && n <= payload::RunMaxLength, "run length");
        OpenToken(true);
        Coded_.push_back(static_cast<uint8_t>(((n - payload::RunMinLength) << 2) | 3));
        Coded_.insert(Coded_.end(), bytes.begin(), bytes.end());
        Expected_.insert(Expected_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    PayloadBuilder& Run(std::string_view text) { return Run(ToBytes(text)); }

    // Distance 1..32, length 2..4.
    PayloadBuilder& Short(int32_t distance, int32_t length) {
        Require(distance >= 1 && distance <= payload::ShortMaxDistance, "short distance");
        Require(length >= payload::ShortMinLength && length <= payload::ShortMaxLength,
                "short length");
        OpenToken(true);
        Coded_.push_back(static_cast<uint8_t>(((distance - 1) << 2) | (length - 2)));
        return Copy(distance, length);
    }

    // Distance 1..1024, length 3..18.
    PayloadBuilder& Near(int32_t distance, int32_t length) {
        Require(distance >= 1 && distance <= payload::NearMaxDistance, "near distance");
        Require(length >= payload::NearMinLength && length <= payload::NearMaxLength,
                "near length");
        OpenToken(true);
        const int32_t d = distance - 1;
        Coded_.push_back(static_cast<uint8_t>(0x80 | (d >> 4)));
        Coded_.push_back(static_cast<uint8_t>(((d & 0x0F) << 4) | (length - 3)));
        return Copy(distance, length);
    }

    // Distance 1..16384, length 3..255, 256, 1024 or 4096.
    PayloadBuilder& Far(int32_t distance, int32_t length) {
        uint8_t b2 = 0;
        if (length == 4096)
            b2 = payload::FarLength4096;
        else if (length == 1024)
            b2 = payload::FarLength1024;
        else if (length == 256)
            b2 = payload::FarLength256;
        else {
            Require(length >= payload::FarMinLength && length <= payload::FarMaxPlainLength,
                    "far length");
            b2 = static_cast<uint8_t>(length - 3);
        }
        return FarB2(distance, b2);
    }

    // A far match with the length byte given as is.
    PayloadBuilder& FarB2(int32_t distance, uint8_t b2) {
        Require(distance >= 1 && distance <= payload::MaxDistance, "far distance");
        OpenToken(true);
        const int32_t d = distance - 1;
        Coded_.push_back(static_cast<uint8_t>(0xC0 | (d >> 8)));
        Coded_.push_back(static_cast<uint8_t>(d & 0xFF));
        Coded_.push_back(b2);
        const int32_t length = b2 == payload::FarLength4096   ? 4096
                               : b2 == payload::FarLength1024 ? 1024
                               : b2 == payload::FarLength256  ? 256
                                                              : b2 + 3;
        return Copy(distance, length);
    }

    // Bytes appended to the coded data as they are, outside any token: no flag
    // bit is used and Expected() does not change.
    PayloadBuilder& Raw(std::initializer_list<uint8_t> bytes) {
        Coded_.insert(Coded_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    const Bytes& Coded() const { return Coded_; }
    const Bytes& Expected() const { return Expected_; }
    int64_t Produced() const { return static_cast<int64_t>(Expected_.size()); }
    int64_t Tokens() const { return Tokens_; }

    // Header + coded data; the decoded length defaults to what the tokens make.
    Bytes Stream() const { return MakeStream(Coded_, static_cast<int32_t>(Expected_.size())); }
    Bytes Stream(int32_t decodedLength) const { return MakeStream(Coded_, decodedLength); }

private:
    static void Require(bool ok, const char* what) {
        if (!ok) throw Exception(what);
    }

    void OpenToken(bool coded) {
        if (Tokens_ % 8 == 0) {
            FlagAt_ = Coded_.size();
            Coded_.push_back(0);
        }
        if (coded) Coded_[FlagAt_] |= static_cast<uint8_t>(0x80 >> (Tokens_ % 8));
        ++Tokens_;
    }

    PayloadBuilder& Copy(int32_t distance, int32_t length) {
        const auto d = static_cast<size_t>(distance);
        for (int32_t i = 0; i < length; ++i) {
            const uint8_t b = Expected_.size() >= d ? Expected_[Expected_.size() - d] : 0;
            Expected_.push_back(b);
        }
        return *this;
    }

    Bytes Coded_;
    Bytes Expected_;
    size_t FlagAt_ = 0;
    int64_t Tokens_ = 0;
};

// A memory stream that logs the count of every Write call it gets. WriteBuffer
// into it makes exactly one Write per call, so Writes() lists the pieces.
class RecordingStream : public TMemoryStream {
public:
    int32_t Write(const void* buffer, int32_t count) override {
        Writes_.push_back(count);
        return TMemoryStream::Write(buffer, count);
    }
    const std::vector<int32_t>& Writes() const { return Writes_; }

private:
    std::vector<int32_t> Writes_;
};

// A memory stream that takes only the first `capacity` bytes offered and then
// reports a short write, as a full disk does.
class LimitedStream : public TMemoryStream {
public:
    explicit LimitedStream(int64_t capacity) : Capacity_(capacity) {}

    int32_t Write(const void* buffer, int32_t count) override {
        const int64_t room = Capacity_ - static_cast<int64_t>(Bytes().size());
        const auto n = static_cast<int32_t>(room < count ? (room < 0 ? 0 : room) : count);
        return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
    }

private:
    int64_t Capacity_;
};

} // namespace testsupport
