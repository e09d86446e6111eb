#include "classlib/Exceptions.h"
#include "classlib/Texts.h"
#include "codec/CheckingStream.h"
#include "codec/DecodeInternal.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadError.h"
#include "tests/cases/DecodeCases.h"
#include "tests/native/support/PayloadBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

using payload::DecodePath;
using testsupport::Bytes;
using testsupport::LimitedStream;
using testsupport::MakeStream;
using testsupport::PayloadBuilder;
using testsupport::RecordingStream;
using testsupport::ToBytes;

namespace {

constexpr int32_t MiB = 0x100000;

struct Decoded {
    Bytes Output;
    std::vector<int32_t> Writes;
    int64_t SourceLeft; // bytes of the source the decoder did not take
};

// The stream's bytes in a heap block of exactly their size, so that a read
// past them is a fault the sanitizers report.
class ExactCopy {
public:
    explicit ExactCopy(const Bytes& bytes)
        : Size_(bytes.size()), Bytes_(new uint8_t[bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), Bytes_.get());
    }
    std::span<const uint8_t> Span() const { return {Bytes_.get(), Size_}; }

private:
    size_t Size_;
    std::unique_ptr<uint8_t[]> Bytes_;
};

template <class E> void ExpectThrows(const std::function<void()>& run, const char* message) {
    try {
        run();
        ADD_FAILURE() << "no exception";
    } catch (const E& e) {
        EXPECT_EQ(e.Message, message);
    }
}

// Both entries: from a source stream, and in place; and each through a
// checking stream whose CRC the decoder takes as it goes, which must write
// the same pieces and come to the CRC of what was written.
Decoded Decode(const Bytes& stream, DecodePath path) {
    TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
    RecordingStream destination;
    DecodePayload(source, destination, path);
    const ExactCopy exact(stream);
    RecordingStream inPlace;
    DecodePayloadInPlace(exact.Span(), inPlace, path);
    EXPECT_TRUE(inPlace.Bytes() == destination.Bytes());
    EXPECT_EQ(inPlace.Writes(), destination.Writes());
    {
        SCOPED_TRACE("as read");
        TViewStream again(stream.data(), static_cast<int64_t>(stream.size()));
        RecordingStream asRead;
        DecodePayloadAsRead(again, asRead, path);
        EXPECT_TRUE(asRead.Bytes() == destination.Bytes());
        EXPECT_EQ(asRead.Writes(), destination.Writes());
        EXPECT_EQ(again.Position(), source.Position());
    }
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, destination.Bytes().data(), static_cast<uInt>(destination.Bytes().size())));
    for (const bool fromStream : {true, false}) {
        SCOPED_TRACE(fromStream ? "digested, from a stream" : "digested, in place");
        RecordingStream recorded;
        TCheckingStream checking(&recorded);
        if (fromStream) {
            TViewStream again(stream.data(), static_cast<int64_t>(stream.size()));
            DecodePayload(again, checking, path, &checking);
        } else {
            DecodePayloadInPlace(exact.Span(), checking, path, nullptr, &checking);
        }
        EXPECT_TRUE(recorded.Bytes() == destination.Bytes());
        EXPECT_EQ(recorded.Writes(), destination.Writes());
        EXPECT_EQ(checking.Crc(), crc);
        EXPECT_EQ(checking.Count(), destination.Bytes().size());
    }
    return {destination.Bytes(), destination.Writes(),
            static_cast<int64_t>(stream.size()) - source.Position()};
}

using decodecases::Concat;
using decodecases::Repeat;

// Every test runs every decoder path (on this processor FastWide is Fast's
// code; tests/ships runs both on 32-bit x86, where they differ).
class DecodeTest : public ::testing::TestWithParam<DecodePath> {};

INSTANTIATE_TEST_SUITE_P(Paths, DecodeTest,
                         ::testing::Values(DecodePath::Checked, DecodePath::Fast,
                                           DecodePath::FastWide),
                         [](const auto& param) {
                             return param.param == DecodePath::Checked ? "Checked"
                                    : param.param == DecodePath::Fast  ? "Fast"
                                                                       : "FastWide";
                         });

TEST_P(DecodeTest, WellFormedEdgeCases) {
    for (const auto& c : decodecases::WellFormedCases()) {
        SCOPED_TRACE(c.Name);
        const Decoded d = Decode(MakeStream(c.Coded, c.DecodedLength), GetParam());
        EXPECT_EQ(d.Output, c.Expected);
        if (c.Expected.empty()) {
            EXPECT_TRUE(d.Writes.empty());
        }
        EXPECT_EQ(d.SourceLeft, 0);
    }
}

TEST_P(DecodeTest, FarDistancesAtTheirLimits) {
    Bytes history(16384);
    for (size_t i = 0; i < history.size(); ++i)
        history[i] = static_cast<uint8_t>(i * 7 + i / 251);
    for (const auto& [b0, b1, distance] :
         std::vector<std::tuple<uint8_t, uint8_t, size_t>>{{0xFF, 0xFF, 16384}, {0xC0, 0x00, 1}}) {
        SCOPED_TRACE(distance);
        PayloadBuilder b;
        b.Literals(history).Far(static_cast<int32_t>(distance), 3);
        const Bytes& coded = b.Coded();
        ASSERT_EQ(coded[coded.size() - 3], b0);
        ASSERT_EQ(coded[coded.size() - 2], b1);
        EXPECT_TRUE(Decode(b.Stream(), GetParam()).Output == b.Expected());
    }
}

// Literals and far matches of distance 1 to the exact total, then `extra`
// bytes of further tokens (a short literal tail when extra > 0).
Bytes FillTo(int32_t total, int32_t extra, Bytes* expected) {
    PayloadBuilder b;
    b.Literal('w');
    while (b.Produced() < total) {
        const auto left = static_cast<int32_t>(total - b.Produced());
        if (left >= 4096)
            b.Far(1, 4096);
        else if (left >= 3)
            b.Far(1, left <= 255 || left == 256 || left == 1024 ? left : 255);
        else
            b.Literal('w');
    }
    for (int32_t i = 0; i < extra; ++i)
        b.Literal(static_cast<uint8_t>('0' + i % 10));
    *expected = b.Expected();
    return b.Stream();
}

TEST_P(DecodeTest, FlushesWhenTheFillReachesTwoMiB) {
    struct Case {
        int32_t Total;
        int32_t Extra;
        std::vector<int32_t> Writes;
    };
    const Case cases[] = {
        {2 * MiB, 0, {MiB, MiB}},
        {2 * MiB - 1, 0, {2 * MiB - 1}},
        // Filled to exactly 2 MiB by a token: flushed before the next token.
        {2 * MiB, 10, {MiB, MiB + 10}},
        // One short of it: the next token crosses, then the flush comes.
        {2 * MiB - 1, 10, {MiB, MiB + 9}},
        {5 * MiB + 3, 0, {MiB, MiB, MiB, MiB, MiB + 3}},
        // The window is a ring of 3 MiB: the last piece ends exactly at its
        // end, or goes round it, once or twice, and is still written whole.
        {3 * MiB, 0, {MiB, MiB, MiB}},
        {3 * MiB + 5, 0, {MiB, MiB, MiB + 5}},
        {6 * MiB + 4097, 0, {MiB, MiB, MiB, MiB, MiB, MiB + 4097}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Total << " + " << c.Extra);
        Bytes expected;
        const Decoded d = Decode(FillTo(c.Total, c.Extra, &expected), GetParam());
        EXPECT_EQ(d.Writes, c.Writes);
        EXPECT_TRUE(d.Output == expected);
    }
}

// The window is a ring of 3 MiB; matches just after its end reach back
// across it, into history copied in front of its start, up to the largest
// distance. The end falls inside a run of literals, inside a match and on
// the boundary between tokens, for each offset.
TEST_P(DecodeTest, MatchesReachBackAcrossTheRingsEnd) {
    constexpr int32_t RingEnd = 3 * MiB;
    Bytes varied(16384);
    for (size_t i = 0; i < varied.size(); ++i)
        varied[i] = static_cast<uint8_t>(i * 13 + i / 256 + 1);
    for (const int32_t offset : {0, 1, 40, 4095, 4096, 16383, 16384, 16385}) {
        SCOPED_TRACE(offset);
        PayloadBuilder b;
        b.Literal('r');
        while (b.Produced() + 4096 <= RingEnd - offset - 16384 - 4096)
            b.Far(1, 4096);
        while (b.Produced() < RingEnd - offset - 16384)
            b.Literal('r');
        // Runs of 40 bytes, then single literals.
        for (size_t at = 0; at < varied.size(); at += at < 8200 ? 40 : 1) {
            if (at < 8200)
                b.Run(std::span(varied).subspan(at, 40));
            else
                b.Literal(varied[at]);
        }
        for (const int32_t distance : {16384, 16383, 4097, 1024, 3, 16384})
            b.Far(distance, 4096);
        b.Literals("abc");
        EXPECT_TRUE(Decode(b.Stream(), GetParam()).Output == b.Expected());
    }
}

// The observer hears of each 1 MiB piece right after it is written, and of
// nothing else; an error it raises ends the decode.
class FlushRecorder final : public payload::FlushObserver {
public:
    explicit FlushRecorder(const RecordingStream& destination) : Destination_(destination) {}
    void Flushed() override {
        Seen.push_back(Destination_.Writes().size());
        if (Seen.size() == RaiseAt) throw EWriteError();
    }
    std::vector<size_t> Seen; // the writes made at each call
    size_t RaiseAt = 0;

private:
    const RecordingStream& Destination_;
};

TEST_P(DecodeTest, ObserverIsToldOfEachFlush) {
    Bytes expected;
    const ExactCopy stream(FillTo(5 * MiB + 3, 0, &expected));
    {
        RecordingStream destination;
        FlushRecorder recorder(destination);
        DecodePayloadInPlace(stream.Span(), destination, GetParam(), &recorder);
        EXPECT_EQ(recorder.Seen, (std::vector<size_t>{1, 2, 3, 4}));
        EXPECT_TRUE(destination.Bytes() == expected);
    }
    {
        RecordingStream destination;
        FlushRecorder recorder(destination);
        recorder.RaiseAt = 2;
        ExpectThrows<EWriteError>(
            [&] { DecodePayloadInPlace(stream.Span(), destination, GetParam(), &recorder); },
            Texts::WriteError);
        EXPECT_EQ(destination.Writes(), (std::vector<int32_t>{MiB, MiB}));
    }
}

TEST_P(DecodeTest, TakesExactlyTheHeaderAndCodedBytes) {
    PayloadBuilder b;
    b.Literals("hello").Short(5, 4);
    Bytes stream = b.Stream();
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(Decode(stream, GetParam()).SourceLeft, 4);
}

TEST_P(DecodeTest, NoTokenStartsAtTheDecodedLength) {
    // Literals and runs, so every decoded length cuts the output exactly.
    PayloadBuilder b;
    for (int32_t i = 0; b.Produced() < 3000; ++i) {
        if (i % 7 == 6)
            b.Run("0123456789abcdef");
        else
            b.Literal(static_cast<uint8_t>(i));
    }
    for (int32_t decoded = 1000; decoded < 1017; ++decoded) {
        SCOPED_TRACE(decoded);
        const Bytes out = Decode(b.Stream(decoded), GetParam()).Output;
        ASSERT_GE(out.size(), static_cast<size_t>(decoded));
        ASSERT_LT(out.size(), static_cast<size_t>(decoded) + 16);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), b.Expected().begin()));
    }
}

// Both entries, from a source stream and in place, raise E with `message` on
// `stream`; `check` then looks at each one's destination, made from `args`.
template <class E, class Destination = RecordingStream, class... Args>
void ExpectBothRaise(const Bytes& stream, DecodePath path, const char* message,
                     const std::type_identity_t<std::function<void(const Destination&)>>& check,
                     Args... args) {
    {
        TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
        Destination destination(args...);
        ExpectThrows<E>([&] { DecodePayload(source, destination, path); }, message);
        if (check) check(destination);
    }
    {
        SCOPED_TRACE("in place");
        const ExactCopy exact(stream);
        Destination destination(args...);
        ExpectThrows<E>([&] { DecodePayloadInPlace(exact.Span(), destination, path); }, message);
        if (check) check(destination);
    }
    {
        SCOPED_TRACE("as read");
        TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
        Destination destination(args...);
        ExpectThrows<E>([&] { DecodePayloadAsRead(source, destination, path); }, message);
        if (check) check(destination);
    }
}

void ExpectNothingWritten(const RecordingStream& destination) {
    EXPECT_TRUE(destination.Writes().empty());
}

TEST_P(DecodeTest, StreamErrorsPropagateAndWriteNothing) {
    const Bytes good = PayloadBuilder().Literals("abc").Stream();
    struct Case {
        const char* Name;
        Bytes Stream;
    };
    const Case shortSources[] = {
        {"NoHeader", {}},
        {"HalfHeader", Bytes(good.begin(), good.begin() + 8)},
        {"CodedBytesMissing", Bytes(good.begin(), good.end() - 1)},
        {"CodedLengthHuge", MakeStream({0x00, 'a'}, 1, 0x7FFFFFFF)},
    };
    for (const auto& c : shortSources) {
        SCOPED_TRACE(c.Name);
        ExpectBothRaise<EReadError>(c.Stream, GetParam(), Texts::ReadError, ExpectNothingWritten);
    }
}

// Read as the decode goes, a source that ends early is found at its end: the
// pieces before it are written, and the read error comes after them.
TEST_P(DecodeTest, AsReadASourceThatEndsEarlyRaisesAReadErrorThere) {
    // Literals, so that the coded data is larger than one read of it.
    Bytes expected(3 * MiB);
    std::mt19937 rng(7);
    for (auto& x : expected)
        x = static_cast<uint8_t>(rng());
    PayloadBuilder b;
    b.Literals(expected);
    const Bytes whole = b.Stream();
    const Bytes cut(whole.begin(), whole.end() - 1);
    TViewStream source(cut.data(), static_cast<int64_t>(cut.size()));
    RecordingStream destination;
    ExpectThrows<EReadError>([&] { DecodePayloadAsRead(source, destination, GetParam()); },
                             Texts::ReadError);
    EXPECT_FALSE(destination.Writes().empty());
    EXPECT_TRUE(
        std::equal(destination.Bytes().begin(), destination.Bytes().end(), expected.begin()));
}

TEST_P(DecodeTest, NegativeCodedLengthIsRefused) {
    for (const uint32_t coded : {0x80000000u, 0xFFFFFFFFu}) {
        ExpectBothRaise<EPayloadError>(MakeStream({0x00, 'a'}, 1, coded), GetParam(),
                                       Texts::PayloadDamaged, ExpectNothingWritten);
    }
}

TEST_P(DecodeTest, ShortDestinationKeepsWhatWasWritten) {
    Bytes expected;
    const Bytes stream = FillTo(3 * MiB, 0, &expected);
    for (const int64_t capacity : {int64_t{0}, int64_t{MiB}, int64_t{MiB + MiB / 2}}) {
        SCOPED_TRACE(capacity);
        ExpectBothRaise<EWriteError, LimitedStream>(
            stream, GetParam(), Texts::WriteError,
            [&](const LimitedStream& destination) {
                ASSERT_EQ(static_cast<int64_t>(destination.Bytes().size()), capacity);
                EXPECT_TRUE(std::equal(destination.Bytes().begin(), destination.Bytes().end(),
                                       expected.begin()));
            },
            capacity);
    }
}

TEST_P(DecodeTest, MalformedStreamsAreRefused) {
    for (const auto& c : decodecases::MalformedCases()) {
        SCOPED_TRACE(c.Name);
        ExpectBothRaise<EPayloadError>(c.Stream, GetParam(), Texts::PayloadDamaged, {});
    }
}

TEST_P(DecodeTest, MatchReachingExactlyTheFirstByteDecodes) {
    Bytes literals(1000);
    for (size_t i = 0; i < literals.size(); ++i)
        literals[i] = static_cast<uint8_t>(i % 253);
    for (const int32_t distance : {1000, 1}) {
        PayloadBuilder b;
        b.Literals(literals).Far(distance, 4096).Near(distance, 18).Short(1, 4);
        EXPECT_TRUE(Decode(b.Stream(), GetParam()).Output == b.Expected());
    }
}

// Random well-formed streams. The mix shifts with the seed, from literal-heavy
// to long overlapping matches, so both paths see every token kind everywhere
// in a group, near the ends of the input and around flushes.
struct RandomStream {
    Bytes Stream;
    Bytes Expected;
};

RandomStream MakeRandomStream(uint32_t seed, int64_t target) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    const int32_t literalWeight = pick(0, 6);
    const int32_t longWeight = pick(0, 3);
    PayloadBuilder b;
    std::vector<int64_t> ends; // where each token's output ends
    while (b.Produced() < target) {
        const auto produced = static_cast<int32_t>(std::min<int64_t>(b.Produced(), 16384));
        int32_t kind = pick(0, 4 + literalWeight + longWeight);
        if (produced < 1) kind = 0;
        if (kind == 0 || kind > 4 + longWeight) {
            b.Literal(static_cast<uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : pick('a', 'h')));
        } else if (kind == 1) {
            Bytes run(static_cast<size_t>(pick(9, 40)));
            for (auto& x : run)
                x = static_cast<uint8_t>(pick(0, 255));
            b.Run(run);
        } else if (kind == 2) {
            b.Short(pick(1, std::min(32, produced)), pick(2, 4));
        } else if (kind == 3) {
            b.Near(pick(1, std::min(1024, produced)), pick(3, 18));
        } else {
            const int32_t lengths[] = {4096, 1024, 256, 255, 3};
            const int32_t l = pick(0, 5);
            const int32_t length = l < 5 ? lengths[l] : pick(3, 255);
            const int32_t distance =
                pick(0, 1) ? pick(1, std::min(16, produced)) : pick(1, produced);
            b.Far(distance, length);
        }
        ends.push_back(b.Produced());
    }
    // Half the streams end inside a token some way before the last, so the
    // tokens after it must not be decoded; any decoded length past a token's
    // start decodes that token whole.
    const auto count = static_cast<int32_t>(ends.size());
    const size_t last = static_cast<size_t>(pick(0, 1) ? count - 1 : pick(count / 2, count - 1));
    const int64_t start = last == 0 ? 0 : ends[last - 1];
    const auto decoded =
        static_cast<int32_t>(start + pick(1, static_cast<int32_t>(ends[last] - start)));
    const Bytes& all = b.Expected();
    return {b.Stream(decoded), Bytes(all.begin(), all.begin() + ends[last])};
}

// Pieces of 1 MiB, then one of less than 2 MiB.
void ExpectFlushPieces(const std::vector<int32_t>& writes, size_t total) {
    size_t sum = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (i + 1 < writes.size())
            EXPECT_EQ(writes[i], MiB);
        else
            EXPECT_LT(writes[i], 2 * MiB);
        sum += static_cast<size_t>(writes[i]);
    }
    EXPECT_EQ(sum, total);
}

TEST(DecodePaths, AgreeOnRandomStreams) {
    const uint32_t base = std::random_device{}();
    for (uint32_t i = 0; i < 60; ++i) {
        const uint32_t seed = base + i;
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // A few long streams cross several flushes and go round the
        // window's ring of 3 MiB; most stay small.
        const int64_t target = i % 20 == 0 ? 14 * MiB
                               : i % 10 == 0
                                   ? 5 * MiB
                                   : static_cast<int64_t>(std::mt19937(seed)() % 20000) + 1;
        const RandomStream r = MakeRandomStream(seed, target);
        const Decoded checked = Decode(r.Stream, DecodePath::Checked);
        const Decoded fast = Decode(r.Stream, DecodePath::Fast);
        const Decoded wide = Decode(r.Stream, DecodePath::FastWide);
        ASSERT_TRUE(checked.Output == r.Expected);
        ASSERT_TRUE(fast.Output == checked.Output);
        ASSERT_EQ(fast.Writes, checked.Writes);
        ASSERT_TRUE(wide.Output == checked.Output);
        ASSERT_EQ(wide.Writes, checked.Writes);
        ExpectFlushPieces(fast.Writes, r.Expected.size());
    }
}

// A group of eight 4096-byte matches starts `before` bytes short of the flush
// threshold and the decoded length ends inside its token `last`; more coded
// tokens follow. Whichever path runs, the flush comes right after the token
// that reached 2 MiB, and no token starts at or past the decoded length.
TEST(DecodePaths, HonourBothBoundsInsideAGroup) {
    for (const int32_t before : {8 * 4096 + 9, 8 * 4096, 5 * 4096 + 7, 4096, 1}) {
        PayloadBuilder b;
        b.Literal('v');
        while (b.Produced() + 4096 <= 2 * MiB - before)
            b.Far(1, 4096);
        while (b.Produced() < 2 * MiB - before || b.Tokens() % 8 != 0)
            b.Literal('v');
        const auto groupStart = static_cast<int32_t>(b.Produced());
        for (int i = 0; i < 8; ++i)
            b.Far(1, 4096);
        b.Literals(std::string(400, 'u'));
        for (int32_t last = 0; last < 8; ++last) {
            SCOPED_TRACE(testing::Message() << before << " before, token " << last);
            const int32_t decoded = groupStart + last * 4096 + 1 + last * 511;
            const Bytes expected(b.Expected().begin(),
                                 b.Expected().begin() + groupStart + (last + 1) * 4096);
            for (const DecodePath path :
                 {DecodePath::Checked, DecodePath::Fast, DecodePath::FastWide}) {
                const Decoded d = Decode(b.Stream(decoded), path);
                EXPECT_TRUE(d.Output == expected);
                ExpectFlushPieces(d.Writes, expected.size());
            }
        }
    }
}

TEST(DecodePaths, AgreeWithEveryTokenKindAtEveryGroupPosition) {
    // Group g holds kind (g + i) % 5 at position i, so over five groups each
    // kind sits at each of the eight positions; the distances are small so
    // overlapping copies are everywhere.
    PayloadBuilder b;
    b.Literals("0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEF");
    int64_t lastStart = 0;
    const Bytes run = ToBytes("the quick brown fox jumps over the lazy dog");
    for (int32_t g = 0; b.Produced() < 300000; ++g) {
        while (b.Tokens() % 8 != 0)
            b.Literal('.');
        for (int32_t i = 0; i < 8; ++i) {
            lastStart = b.Produced();
            const int32_t d = 1 + (g * 8 + i) % 20;
            switch ((g + i) % 5) {
            case 0:
                b.Literal(static_cast<uint8_t>(g + i));
                break;
            case 1:
                b.Run(Bytes(run.begin(), run.begin() + 9 + (g + i) % 32));
                break;
            case 2:
                b.Short(d, 2 + i % 3);
                break;
            case 3:
                b.Near(d, 3 + (g + i) % 16);
                break;
            default:
                b.Far(g % 2 ? d : static_cast<int32_t>(std::min<int64_t>(d * 97, b.Produced())),
                      g % 3 ? 4096 : 3 + g % 253);
                break;
            }
        }
    }
    // Ending at, inside and just before the last token.
    const Bytes& all = b.Expected();
    const auto start = static_cast<int32_t>(lastStart);
    for (const int32_t decoded : {static_cast<int32_t>(b.Produced()), start + 1, start}) {
        SCOPED_TRACE(decoded);
        const Bytes stream = b.Stream(decoded);
        const Bytes expected(all.begin(), decoded > start ? all.end() : all.begin() + start);
        const Decoded checked = Decode(stream, DecodePath::Checked);
        EXPECT_TRUE(checked.Output == expected);
        EXPECT_TRUE(Decode(stream, DecodePath::Fast).Output == checked.Output);
    }
}

TEST(DecodePaths, AgreeOnEveryFlagByte) {
    // Group g of each cycle has flag byte g % 256: literals where its bits are
    // 0, matches of every kind where they are 1. The first cycles lie far from
    // the end, whole groups without bound tests; the last one is cut in every
    // sixteenth group, each time one token further on, inside bounded groups.
    PayloadBuilder b;
    b.Literals("0123456789abcdefghijklmnopqrstuvwxyz");
    while (b.Tokens() % 8 != 0)
        b.Literal('.');
    std::vector<int64_t> starts; // each token's start in the last cycle
    for (int32_t g = 0; g < 4 * 256; ++g) {
        for (int32_t bit = 7; bit >= 0; --bit) {
            if (g >= 3 * 256) starts.push_back(b.Produced());
            const int32_t i = g * 8 + bit;
            if (((g >> bit) & 1) == 0)
                b.Literal(static_cast<uint8_t>('A' + i % 26));
            else if (i % 3 == 0)
                b.Short(1 + i % 32, 2 + i % 3);
            else if (i % 3 == 1)
                b.Near(1 + i % 40, 3 + i % 16);
            else
                b.Far(1 + i % 36, 3 + i % 20);
        }
    }
    const Bytes& all = b.Expected();
    for (size_t t = 0; t < starts.size(); t += 8 * 16 + 1) {
        const auto decoded = static_cast<int32_t>(starts[t] + 1);
        SCOPED_TRACE(decoded);
        const Bytes stream = b.Stream(decoded);
        const int64_t end = t + 1 < starts.size() ? starts[t + 1] : b.Produced();
        const Decoded fast = Decode(stream, DecodePath::Fast);
        EXPECT_TRUE(fast.Output == Bytes(all.begin(), all.begin() + end));
        EXPECT_TRUE(fast.Output == Decode(stream, DecodePath::Checked).Output);
    }
    EXPECT_TRUE(Decode(b.Stream(), DecodePath::Fast).Output == all);
}

TEST(DecodePaths, AgreeOnEveryShortDistanceAndLength) {
    // Distances up to 40 are where wide copies overlap their own output, with
    // lengths around every copy width and the long far lengths; a literal
    // after each match moves the next one off any alignment.
    PayloadBuilder b;
    Bytes history(64);
    for (size_t i = 0; i < history.size(); ++i)
        history[i] = static_cast<uint8_t>(i * 7 + 1);
    b.Literals(history);
    std::vector<int32_t> farLengths;
    for (int32_t length = 3; length <= 72; ++length)
        farLengths.push_back(length);
    for (const int32_t length : {127, 128, 129, 255, 256, 1024, 4096})
        farLengths.push_back(length);
    for (int32_t distance = 1; distance <= 40; ++distance) {
        for (const int32_t length : farLengths)
            b.Far(distance, length).Literal(static_cast<uint8_t>(length));
        for (int32_t length = 3; length <= 18; ++length)
            b.Near(distance, length).Literal(static_cast<uint8_t>(distance));
        for (int32_t length = 2; length <= 4 && distance <= 32; ++length)
            b.Short(distance, length).Literal(static_cast<uint8_t>(length + 100));
    }
    b.Literals(history);
    const Bytes stream = b.Stream();
    EXPECT_TRUE(Decode(stream, DecodePath::Checked).Output == b.Expected());
    EXPECT_TRUE(Decode(stream, DecodePath::Fast).Output == b.Expected());
}

TEST(DecodePayload, DefaultEntryDecodes) {
    const RandomStream r = MakeRandomStream(12345, 100000);
    TViewStream source(r.Stream.data(), static_cast<int64_t>(r.Stream.size()));
    TMemoryStream destination;
    DecodePayload(source, destination);
    EXPECT_TRUE(destination.Bytes() == r.Expected);
    TMemoryStream inPlace;
    DecodePayloadInPlace(ExactCopy(r.Stream).Span(), inPlace);
    EXPECT_TRUE(inPlace.Bytes() == r.Expected);
}

} // namespace
