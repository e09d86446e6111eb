// The packer: round trips through the real decoder, optimality against an
// independent exhaustive search, the fast paths held to their plain forms,
// and the refusal of inputs the header cannot describe.
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"
#include "codec/DecodePayload.h"
#include "codec/MatchFinder.h"
#include "codec/OptimalParser.h"
#include "codec/PayloadEncoder.h"
#include "codec/PayloadError.h"
#include "codec/PayloadFormat.h"
#include "tests/support/DataGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace payload;
using Bytes = std::vector<uint8_t>;

namespace {

uint32_t Draw(std::mt19937& rng) {
    return static_cast<uint32_t>(rng());
}

using datagen::Letters;
using datagen::Random;
using datagen::Text;

// Long runs of one byte with short random stretches between them.
Bytes Runs(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        b.insert(b.end(), Draw(rng) % 9000, static_cast<uint8_t>(Draw(rng)));
        for (uint32_t i = Draw(rng) % 20; i > 0; --i)
            b.push_back(static_cast<uint8_t>(Draw(rng)));
    }
    b.resize(n);
    return b;
}

// Runs of a few bytes, mostly short, some around the lengths where the
// finder changes strategy and some past the longest token, each followed by
// a copy of an earlier stretch or a fresh one: earlier runs of the same byte
// with the same bytes after them, at every distance class.
Bytes ManyRuns(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const uint32_t kind = Draw(rng) % 16;
        const uint32_t length = kind < 9    ? 1 + Draw(rng) % 8
                                : kind < 13 ? 12 + Draw(rng) % 12
                                : kind < 15 ? 24 + Draw(rng) % 300
                                            : 4000 + Draw(rng) % 1000;
        b.insert(b.end(), length, static_cast<uint8_t>("\0\0a\xFF"[Draw(rng) % 4]));
        if (Draw(rng) % 2 == 0 && b.size() > 40) {
            const size_t from = b.size() - 1 - Draw(rng) % std::min<size_t>(b.size() - 1, 20000);
            const size_t count = 1 + Draw(rng) % 30;
            for (size_t i = 0; i < count; ++i)
                b.push_back(b[from + i]);
        } else {
            for (uint32_t i = 1 + Draw(rng) % 3; i > 0; --i)
                b.push_back(static_cast<uint8_t>(Draw(rng) % 3 + 1));
        }
    }
    b.resize(n);
    return b;
}

// A random pattern repeated, the period changing now and then: distances
// near and beyond the window edge.
Bytes Periodic(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const uint32_t periods[] = {3, 31, 1000, 1030, 16384, 16385};
        const Bytes unit = Random(periods[Draw(rng) % 6], Draw(rng));
        for (uint32_t r = 1 + Draw(rng) % 4; r > 0; --r)
            b.insert(b.end(), unit.begin(), unit.end());
    }
    b.resize(n);
    return b;
}

Bytes Decode(const Bytes& stream) {
    TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
    TMemoryStream out;
    DecodePayload(source, out);
    return out.Bytes();
}

// What a coded stream spends: total bits (8 per body byte, 1 per flag bit)
// and tokens, read token by token. Fails the test on a token that is not
// fully inside the coded data or runs past the decoded length.
struct Spent {
    uint64_t Bits = 0;
    uint64_t Tokens = 0;
    bool operator==(const Spent&) const = default;
};

Spent Measure(const Bytes& stream) {
    const int32_t coded = static_cast<int32_t>(LoadLE32(stream.data() + 4));
    const int32_t decoded = static_cast<int32_t>(LoadLE32(stream.data() + 8));
    const uint8_t* in = stream.data() + HeaderSize;
    int64_t pos = 0;
    int64_t produced = 0;
    uint8_t flags = 0;
    Spent s;
    while (produced < decoded) {
        if (s.Tokens % 8 == 0) flags = in[pos++];
        const bool coded_token = (flags << (s.Tokens % 8)) & 0x80;
        const int64_t before = pos;
        int64_t length = 1;
        if (!coded_token) {
            ++pos;
        } else {
            const uint8_t b0 = in[pos++];
            if (b0 & 0x80) {
                const uint8_t b1 = in[pos++];
                if (b0 & 0x40) {
                    const uint8_t b2 = in[pos++];
                    length = b2 == 0xFF ? 4096 : b2 == 0xFE ? 1024 : b2 == 0xFD ? 256 : b2 + 3;
                } else {
                    length = (b1 & 15) + 3;
                }
            } else if ((b0 & 3) == 3) {
                length = (b0 >> 2) + 9;
                pos += length;
            } else {
                length = (b0 & 3) + 2;
            }
        }
        s.Bits += 1 + 8 * static_cast<uint64_t>(pos - before);
        ++s.Tokens;
        produced += length;
        EXPECT_LE(pos, coded) << "token runs past the coded data";
    }
    EXPECT_EQ(produced, decoded) << "last token runs past the decoded length";
    EXPECT_EQ(static_cast<uint64_t>(coded), (s.Bits + 7) / 8);
    return s;
}

// The least (bits, tokens) of any token sequence that produces `data`, by a
// plain dynamic program over every token kind, distance and length, with
// matches checked byte by byte against the data itself.
Spent Exhaustive(const Bytes& data) {
    const size_t n = data.size();
    // common[i * (n + 1) + d]: bytes from i that equal those d before them.
    std::vector<uint32_t> common((n + 1) * (n + 1), 0);
    for (size_t i = n; i-- > 0;)
        for (size_t d = 1; d <= i; ++d)
            if (data[i] == data[i - d]) common[i * (n + 1) + d] = 1 + common[(i + 1) * (n + 1) + d];
    const Spent none{std::numeric_limits<uint64_t>::max(), 0};
    std::vector<Spent> best(n + 1, none);
    best[0] = {0, 0};
    const auto offer = [&](size_t to, const Spent& from, uint64_t bodyBytes) {
        const Spent s{from.Bits + 1 + 8 * bodyBytes, from.Tokens + 1};
        if (s.Bits < best[to].Bits || (s.Bits == best[to].Bits && s.Tokens < best[to].Tokens))
            best[to] = s;
    };
    for (size_t i = 0; i < n; ++i) {
        const Spent here = best[i];
        offer(i + 1, here, 1);
        for (size_t l = 9; l <= 40 && i + l <= n; ++l)
            offer(i + l, here, 1 + l);
        for (size_t d = 1; d <= std::min<size_t>(i, 16384); ++d) {
            const size_t reach = std::min<size_t>(common[i * (n + 1) + d], n - i);
            for (size_t l = 2; l <= reach && l <= 4096; ++l) {
                if (d <= 32 && l <= 4) offer(i + l, here, 1);
                if (d <= 1024 && l >= 3 && l <= 18) offer(i + l, here, 2);
                if (l >= 3 && (l <= 255 || l == 256 || l == 1024 || l == 4096))
                    offer(i + l, here, 3);
            }
        }
    }
    return best[n];
}

// One block, parsed by the window minima or by relaxing every length.
Spent ParseCost(const Bytes& data, bool plain, uint32_t maxWalk = MatchFinder::DefaultMaxWalk) {
    OptimalParser parser(data, plain, maxWalk);
    std::vector<Token> tokens;
    parser.ParseBlock(0, data.size(), tokens);
    Spent s;
    for (const Token& t : tokens) {
        s.Bits += TokenBits(t.Kind, t.Length);
        ++s.Tokens;
    }
    return s;
}

// The least (bits, tokens) over every token the exact matches allow, by a
// dynamic program that keeps every position's cost for the whole input: the
// parser keeps only a ring of them and finds matches batch by batch, which
// only inputs far longer than the longest token put to the test.
Spent LeastOverExactMatches(const Bytes& data) {
    const size_t n = data.size();
    MatchFinder finder(data, 0);
    const Spent none{std::numeric_limits<uint64_t>::max(), 0};
    std::vector<Spent> best(n + 1, none);
    best[0] = {0, 0};
    const auto offer = [&](size_t to, const Spent& from, TokenKind kind, uint32_t length) {
        const Spent s{from.Bits + TokenBits(kind, length), from.Tokens + 1};
        if (s.Bits < best[to].Bits || (s.Bits == best[to].Bits && s.Tokens < best[to].Tokens))
            best[to] = s;
    };
    for (size_t i = 0; i < n; ++i) {
        const ClassMatches m = finder.FindNext();
        const Spent here = best[i];
        const size_t room = n - i;
        offer(i + 1, here, TokenKind::Literal, 1);
        for (uint32_t l = RunMinLength; l <= RunMaxLength && l <= room; ++l)
            offer(i + l, here, TokenKind::Run, l);
        for (uint32_t l = ShortMinLength; l <= m.ShortLength && l <= room; ++l)
            offer(i + l, here, TokenKind::Short, l);
        for (uint32_t l = NearMinLength; l <= m.NearLength && l <= room; ++l)
            offer(i + l, here, TokenKind::Near, l);
        for (uint32_t l = FarMinLength; l <= m.FarLength && l <= room; ++l)
            if (IsFarLength(l)) offer(i + l, here, TokenKind::Far, l);
    }
    return best[n];
}

} // namespace

TEST(Pack, RoundTripsThroughTheDecoder) {
    struct Kind {
        const char* Name;
        Bytes (*Make)(size_t, uint32_t);
    };
    const Kind kinds[] = {
        {"text", Text}, {"random", Random}, {"runs", Runs}, {"periodic", Periodic}};
    // Empty, tiny, beyond one window, and past a flush of the decoder and
    // the first block boundary.
    const size_t sizes[] = {0, 1, 2, 9, 1024, 70000, (2 << 20) + 12345};
    for (const Kind& kind : kinds)
        for (const size_t size : sizes) {
            SCOPED_TRACE(std::string(kind.Name) + " of " + std::to_string(size));
            const Bytes data = kind.Make(size, static_cast<uint32_t>(size));
            const Bytes stream = EncodePayload(data);
            ASSERT_GE(stream.size(), size_t{HeaderSize});
            EXPECT_EQ(0, std::memcmp(stream.data(), PackerSignature, 4));
            EXPECT_EQ(LoadLE32(stream.data() + 4), stream.size() - HeaderSize);
            EXPECT_EQ(LoadLE32(stream.data() + 8), size);
            EXPECT_EQ(LoadLE32(stream.data() + 12), 0u);
            EXPECT_TRUE(Decode(stream) == data);
            Measure(stream);
        }
}

TEST(Pack, StreamingEncodeEqualsTheInMemoryOne) {
    const Bytes data = Text(300000, 7);
    TMemoryStream out;
    out.WriteBuffer("xy", 2);
    const int64_t written = EncodePayload(data, out);
    const Bytes whole = EncodePayload(data);
    ASSERT_EQ(written, static_cast<int64_t>(whole.size()));
    EXPECT_EQ(out.Position(), 2 + written);
    EXPECT_TRUE(Bytes(out.Bytes().begin() + 2, out.Bytes().end()) == whole);
}

TEST(Pack, NoLargerThanAnExhaustiveSearchOnSmallInputs) {
    std::vector<Bytes> inputs;
    // Every string of up to 10 letters over {a, b}.
    for (size_t n = 0; n <= 10; ++n)
        for (uint32_t bits = 0; bits < (1u << n); ++bits) {
            std::string letters;
            for (size_t i = 0; i < n; ++i)
                letters += (bits >> i & 1) != 0 ? 'b' : 'a';
            inputs.emplace_back(letters.begin(), letters.end());
        }
    for (uint32_t seed = 0; seed < 1500; ++seed)
        inputs.push_back(Letters(11 + seed % 4, seed, 2 + seed % 3));
    // Runs, literal runs and mixtures where the kinds compete.
    inputs.push_back(Bytes(60, 'a'));
    inputs.push_back(Random(45, 1));
    inputs.push_back(Random(80, 2));
    Bytes mixed = Random(35, 3);
    mixed.insert(mixed.end(), mixed.begin() + 5, mixed.begin() + 30);
    mixed.insert(mixed.end(), 21, 'z');
    const Bytes tail = Random(12, 4);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 19);
    inputs.push_back(mixed);
    Bytes far(300, 0);
    for (size_t i = 0; i < far.size(); ++i)
        far[i] = static_cast<uint8_t>(i * 7 % 251);
    far.insert(far.end(), far.begin() + 20, far.begin() + 290);
    inputs.push_back(far);
    inputs.push_back(Bytes(1100, 'q'));
    // Runs around the length the finder keeps out of its trees, followed by
    // the same or other bytes, and earlier runs longer than later ones.
    for (uint32_t seed = 0; seed < 40; ++seed)
        inputs.push_back(ManyRuns(150 + seed * 7, 100 + seed));
    Bytes ladder;
    for (const size_t n : {30u, 17u, 18u, 40u, 16u, 25u, 19u, 33u})
        for (const char* after : {"xy", "xz"}) {
            ladder.insert(ladder.end(), n, 'a');
            ladder.insert(ladder.end(), after, after + 2);
        }
    inputs.push_back(ladder);

    for (const Bytes& data : inputs) {
        const Spent packed = Measure(EncodePayload(data));
        const Spent least = Exhaustive(data);
        ASSERT_EQ(packed, least) << "input '" << std::string(data.begin(), data.end())
                                 << "': packed " << packed.Bits << " bits in " << packed.Tokens
                                 << " tokens, least " << least.Bits << " in " << least.Tokens;
    }
}

TEST(Pack, WindowMinimaCostTheSameAsRelaxingEveryLength) {
    const Bytes inputs[] = {Text(60000, 1), Runs(60000, 2), Periodic(60000, 3),
                            Letters(30000, 4, 3)};
    for (const Bytes& data : inputs)
        EXPECT_EQ(ParseCost(data, false), ParseCost(data, true));
}

TEST(Pack, LongInputsCostTheLeastTheirMatchesAllow) {
    // Runs give tokens of 4096 bytes across the parser's rings; periodic data
    // gives far tokens of every length; text gives many short ones.
    const Bytes inputs[] = {Runs(50000, 9), Periodic(50000, 10), Text(30000, 11),
                            ManyRuns(50000, 12)};
    for (const Bytes& data : inputs)
        EXPECT_EQ(ParseCost(data, false, 0), LeastOverExactMatches(data));
}

TEST(Pack, BlocksLoseLittleAndTheThreadCountChangesNothing) {
    // Small blocks force many cuts and refer back across them; the result
    // must decode, cost only slightly more than one piece, and be the same
    // however many threads parse it.
    const Bytes data = Periodic(400000, 5);
    const Spent whole = Measure(EncodePayload(data, {}, {1, 1u << 20}));
    const Bytes cut = EncodePayload(data, {}, {1, 20000});
    EXPECT_TRUE(Decode(cut) == data);
    const Spent cutCost = Measure(cut);
    EXPECT_GE(cutCost.Bits, whole.Bits);
    EXPECT_LE(cutCost.Bits, whole.Bits + whole.Bits / 200);
    for (const unsigned threads : {2u, 3u, 8u})
        EXPECT_TRUE(EncodePayload(data, {}, {threads, 20000}) == cut) << threads << " threads";
}

TEST(Pack, DefaultSearchIsTheExactOneAndACapOnlyLoses) {
    // Zeros with sparse values, as in tables of binaries, and long runs: the
    // trees would grow deep here, and a capped search gives up early.
    std::mt19937 rng(8);
    Bytes data(150000, 0);
    for (size_t i = 0; i < data.size(); i += 1 + Draw(rng) % 40)
        data[i] = static_cast<uint8_t>(Draw(rng) % 4 + 1);
    const Bytes runs = ManyRuns(100000, 9);
    data.insert(data.end(), runs.begin(), runs.end());
    const Bytes capped = EncodePayload(data, {}, {1, 1u << 20, 8});
    const Bytes exact = EncodePayload(data, {}, {1, 1u << 20, 0});
    EXPECT_TRUE(EncodePayload(data) == exact) << "the default options are not the exact search";
    EXPECT_TRUE(Decode(capped) == data);
    EXPECT_TRUE(Decode(exact) == data);
    EXPECT_LE(exact.size(), capped.size());
    EXPECT_EQ(ParseCost(data, false), LeastOverExactMatches(data));
}

TEST(Pack, ReportsProgressUpToTheWhole) {
    const Bytes data = Text(100000, 6);
    std::vector<uint64_t> seen;
    EncodePayload(data,
                  [&](uint64_t done, uint64_t total) {
                      EXPECT_EQ(total, data.size());
                      seen.push_back(done);
                  },
                  {2, 30000});
    EXPECT_EQ(seen, (std::vector<uint64_t>{30000, 60000, 90000, 100000}));
}

TEST(MatchFinder, EqualsThePlainSearch) {
    // Two runs longer than the longest token among text: the plain search
    // is slowest there, so only a few.
    Bytes runs = Text(9000, 6);
    runs.insert(runs.end(), 6000, 'x');
    const Bytes more = Text(5000, 7);
    runs.insert(runs.end(), more.begin(), more.end());
    runs.insert(runs.end(), 4500, 'y');
    runs.insert(runs.end(), more.begin(), more.begin() + 2000);
    const Bytes inputs[] = {Text(24000, 1),     runs,
                            Periodic(40000, 3), Letters(24000, 4, 2),
                            Random(24000, 5),   ManyRuns(24000, 6),
                            ManyRuns(12000, 7)};
    for (const Bytes& data : inputs) {
        MatchFinder finder(data, 0);
        // Another finder restarted inside the input, often inside a run,
        // must go on exactly as the one that saw everything.
        MatchFinder restarted(data, 0);
        const uint64_t restart = data.size() / 2;
        restarted.Restart(restart);
        for (uint64_t i = 0; i < data.size(); ++i) {
            const ClassMatches fast = finder.FindNext();
            if (i >= restart) {
                const ClassMatches again = restarted.FindNext();
                ASSERT_EQ(again.ShortLength, fast.ShortLength) << "at " << i;
                ASSERT_EQ(again.ShortDistance, fast.ShortDistance) << "at " << i;
                ASSERT_EQ(again.NearLength, fast.NearLength) << "at " << i;
                ASSERT_EQ(again.NearDistance, fast.NearDistance) << "at " << i;
                ASSERT_EQ(again.FarLength, fast.FarLength) << "at " << i;
                ASSERT_EQ(again.FarDistance, fast.FarDistance) << "at " << i;
            }
            // The plain search is slow: every position where the window
            // fills up and its edge starts to matter, every position near
            // the ends of runs, a sample elsewhere.
            const bool edge = i >= 16370 && i < 16520;
            // Where a run's remainder crosses the length that keeps positions
            // out of the trees, and where runs begin.
            uint64_t ahead = 0;
            while (ahead < 20 && i + ahead < data.size() && data[i + ahead] == data[i])
                ++ahead;
            const bool runEnd = ahead >= 15 && ahead <= 18;
            const bool runStart = ahead >= 3 && (i == 0 || data[i - 1] != data[i]);
            if (!edge && !runEnd && !runStart && i % 101 != 0 && i + 50 < data.size()) continue;
            const ClassMatches plain = FindMatchesPlainly(data, i);
            ASSERT_EQ(fast.ShortLength, plain.ShortLength) << "at " << i;
            ASSERT_EQ(fast.NearLength, plain.NearLength) << "at " << i;
            ASSERT_EQ(fast.FarLength, plain.FarLength) << "at " << i;
            // Any distance giving the length will do; it must be a real one.
            const auto holds = [&](uint32_t length, uint32_t distance, uint32_t reach) {
                if (length == 0) return true;
                if (distance == 0 || distance > reach || distance > i) return false;
                for (uint32_t k = 0; k < length; ++k)
                    if (data[i + k] != data[i + k - distance]) return false;
                return true;
            };
            ASSERT_TRUE(holds(fast.ShortLength, fast.ShortDistance, 32)) << "at " << i;
            ASSERT_TRUE(holds(fast.NearLength, fast.NearDistance, 1024)) << "at " << i;
            ASSERT_TRUE(holds(fast.FarLength, fast.FarDistance, 16384)) << "at " << i;
        }
    }
}

TEST(Pack, RefusesTwoGibibytesBeforeReadingThem) {
    EXPECT_NO_THROW(CheckEncodable(0x7FFFFFFF));
    EXPECT_THROW(CheckEncodable(0x80000000), EPayloadError);

    // A sparse file mapped as the input: a packer that read before checking
    // would take minutes here instead of failing at once.
    char path[] = "/tmp/pack_test_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    constexpr size_t Size = size_t{1} << 31;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(Size)), 0);
    void* map = ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    const std::span<const uint8_t> data(static_cast<const uint8_t*>(map), Size);
    EXPECT_THROW(EncodePayload(data), EPayloadError);
    TMemoryStream out;
    EXPECT_THROW(EncodePayload(data, out), EPayloadError);
    EXPECT_EQ(out.Size(), 0);
    ::munmap(map, Size);
    ::close(fd);
}
