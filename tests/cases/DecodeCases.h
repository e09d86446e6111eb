// The decoder's case tables, shared by the GoogleTest programs over the
// host build (tests/native/decode_test.cpp) and the plain program over the
// codec as the stub builds it (tests/ships/decode_tables_test.cpp): each
// case is data, each program states what the decoder must do with it.
#pragma once

#include "tests/native/support/PayloadBuilder.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace decodecases {

using testsupport::Bytes;
using testsupport::MakeStream;
using testsupport::PayloadBuilder;
using testsupport::ToBytes;

inline Bytes Repeat(uint8_t byte, size_t count) {
    return Bytes(count, byte);
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Streams that decode: Coded under a header of DecodedLength must give Expected.
struct WellFormedCase {
    const char* Name;
    Bytes Coded;
    int32_t DecodedLength;
    Bytes Expected;
};

inline std::vector<WellFormedCase> WellFormedCases() {
    const Bytes az = ToBytes("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    std::vector<WellFormedCase> cases = {
        {"DecodedLengthZero", {0x00, 'a', 'b'}, 0, {}},
        {"DecodedLengthNegative", {0x00, 'a', 'b'}, -5, {}},
        // Eight literals, then the next byte is the next flag: a coded token,
        // a short match of distance 1 and length 4.
        {"EightLiteralsThenFlag",
         {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x80, 0x02},
         12,
         ToBytes("abcdefghhhhh")},
        {"LiteralThenShortMatch", {0x40, 'a', 0x02}, 5, ToBytes("aaaaa")},
        {"RunOfNine", Concat({0x80, 0x03}, Bytes(az.begin(), az.begin() + 9)), 9,
         Bytes(az.begin(), az.begin() + 9)},
        {"RunOfForty", Concat({0x80, 0x7F}, az), 40, az},
        // The run's bytes lie in the slack, which is zero.
        {"RunInsideSlack", {0x80, 0x7F}, 40, Repeat(0, 40)},
        // A last token running past the decoded length is decoded whole.
        {"LastTokenPastDecodedLength", {0x40, 'z', 0xC0, 0x00, 0xFF}, 2, Repeat('z', 4097)},
        {"LastLiteralRunPastDecodedLength", Concat({0x80, 0x7F}, az), 1, az},
        // Overlapping near match: distance 2, length 18 repeats "ab".
        {"OverlappingNearMatch", {0x30, 'a', 'b', 0x80, 0x1F}, 20, ToBytes("abababababababababab")},
    };
    // The far lengths of B2: FC 255, FD 256, FE 1024, FF 4096.
    for (const auto& [b2, length] : std::vector<std::pair<uint8_t, int32_t>>{
             {0xFC, 255}, {0xFD, 256}, {0xFE, 1024}, {0xFF, 4096}})
        cases.push_back({"FarLength",
                         {0x40, 'q', 0xC0, 0x00, b2},
                         length + 1,
                         Repeat('q', static_cast<size_t>(length) + 1)});
    return cases;
}

// Streams the decoder must refuse with EPayloadError (Texts::PayloadDamaged).
struct MalformedCase {
    const char* Name;
    Bytes Stream;
};

inline std::vector<MalformedCase> MalformedCases() {
    Bytes literals(1000);
    for (size_t i = 0; i < literals.size(); ++i)
        literals[i] = static_cast<uint8_t>(i % 253);
    // Literals behind the bad token keep it inside the fast path's bounds.
    const auto bad = [&literals](const std::function<void(PayloadBuilder&)>& token) {
        PayloadBuilder b;
        b.Literals(literals);
        token(b);
        return b.Literals(literals).Stream();
    };
    return {
        {"MatchBeforeFirstByte", MakeStream({0x80, 0x00}, 2)},
        {"ShortMatchOneTooFar", PayloadBuilder().Literal('a').Short(2, 2).Stream()},
        {"NearMatchOneTooFar", bad([](PayloadBuilder& b) { b.Near(1001, 3); })},
        {"FarMatchOneTooFar", bad([](PayloadBuilder& b) { b.Far(1001, 4096); })},
        {"FarMatchOneTooFarAtGroupEnd", bad([](PayloadBuilder& b) {
             b.Literals("1234567");
             b.Far(1008, 3);
         })},
        {"FarMatchBeyondLongHistory",
         PayloadBuilder().Literals(Concat(literals, Repeat('x', 15000))).Far(16384, 3).Stream()},
        // Coded bytes and slack run out while output is still owed.
        {"InputExhaustedNoCodedData", MakeStream({}, 1000)},
        {"InputExhaustedAfterLiterals", PayloadBuilder().Literals(literals).Stream(5000)},
    };
}

} // namespace decodecases
