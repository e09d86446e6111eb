// The decoder's case tables, shared by the GoogleTest programs over the
// host build (tests/native/decode_test.cpp) and the plain program over the
// codec as the stub builds it (tests/ships/decode_tables_test.cpp): each
// case is data, each program states what the decoder must do with it.
#pragma once

#include "tests/native/support/PayloadBuilder.h"

#include <cstddef>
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
    // The end of the coded data, far enough behind the start that the
    // decoder reaches it reading in place: the last token ends exactly at the
    // last coded byte, or runs past it into the slack.
    Bytes prefix(1000);
    for (size_t i = 0; i < prefix.size(); ++i)
        prefix[i] = static_cast<uint8_t>(i % 251);
    const auto ending = [&prefix](const std::function<void(PayloadBuilder&)>& last) {
        PayloadBuilder b;
        b.Literals(prefix);
        last(b);
        return b;
    };
    for (const auto& [name, builder] : std::vector<std::pair<const char*, PayloadBuilder>>{
             {"RunEndingAtTheCodedEnd", ending([&az](PayloadBuilder& b) { b.Run(az); })},
             {"FarMatchEndingAtTheCodedEnd",
              ending([](PayloadBuilder& b) { b.Far(1000, 4096); })},
             {"NearMatchEndingAtTheCodedEnd", ending([](PayloadBuilder& b) { b.Near(1000, 18); })},
             // The group is full: the next flag byte is taken from the slack.
             {"GroupEndingAtTheCodedEnd", ending([](PayloadBuilder& b) {
                  while (b.Tokens() % 8 != 7)
                      b.Literal('g');
                  b.Short(3, 4);
              })},
         })
        cases.push_back({name, builder.Coded(), static_cast<int32_t>(builder.Produced()),
                         builder.Expected()});
    const PayloadBuilder run = ending([&az](PayloadBuilder& b) { b.Run(az); });
    for (const ptrdiff_t past : {1, 20, 39}) {
        // A run whose last bytes lie past the coded data: they come from the
        // slack, as zeros.
        const Bytes coded(run.Coded().begin(), run.Coded().end() - past);
        Bytes expected(run.Expected().begin(),
                       run.Expected().end() - past);
        expected.resize(run.Expected().size(), 0);
        cases.push_back({"RunPastTheCodedEnd", coded, static_cast<int32_t>(run.Produced()),
                         expected});
    }
    {
        // The coded data ends at the run's first byte, and output is owed
        // after the run: the rest of the slack decodes as literal zeros,
        // eight for each flag byte of zero.
        const Bytes runByteLast(run.Coded().begin(), run.Coded().end() - 40);
        Bytes zeros(run.Expected().begin(), run.Expected().end() - 40);
        zeros.resize(zeros.size() + 40 + 100, 0);
        cases.push_back({"TokensFromTheSlack", runByteLast, static_cast<int32_t>(zeros.size()),
                         zeros});
    }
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
        // A run into the slack, and then more output owed than the rest of
        // the slack holds.
        {"InputExhaustedAfterARunIntoTheSlack", [&literals] {
             PayloadBuilder b;
             b.Literals(literals).Run(Repeat('r', 40));
             const Bytes coded(b.Coded().begin(), b.Coded().end() - 40);
             return MakeStream(coded, 1000 + 40 + 8 * 32);
         }()},
    };
}

} // namespace decodecases
