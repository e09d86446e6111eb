#include "codec/OptimalParser.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace payload;

namespace {

// A path's cost as one integer that orders by bits first, then by tokens.
constexpr int64_t TokenKey(uint32_t bits) {
    return int64_t{bits} << 32 | 1;
}
constexpr int64_t Unreached = std::numeric_limits<int64_t>::max() / 2;

// Sliding minimum over the positions a token class can start from. Position i
// may reach j with one token of the class for i + minimum <= j <= End(i);
// since a match at i also holds, one byte shorter, at i + 1, End never
// decreases with i, so the entries that ran out are always at the front and
// a newer entry with no larger value makes the older ones useless.
template <size_t Capacity> class MinWindow {
public:
    struct Entry {
        int64_t Value;
        uint32_t Position;
        uint32_t End;
        uint16_t Distance;
    };
    using Storage = std::array<Entry, Capacity>;

    // The entries live outside the window object: the compiler may then keep
    // Front_ and Back_ in registers, as no store to an entry can reach them.
    explicit MinWindow(Storage& ring) : Ring_(ring.data()) {}

    // Both take their first step without a branch: most calls drop no
    // entry or one, as good as at random, and rarely more.
    void Push(const Entry& e) {
        Back_ -= static_cast<size_t>((Back_ != Front_) & (At(Back_ - 1).Value >= e.Value));
        while (Back_ != Front_ && At(Back_ - 1).Value >= e.Value)
            --Back_;
        if (Back_ - Front_ == Capacity) ++Front_;
        At(Back_++) = e;
    }

    // The least entry still reaching `j`, or null.
    const Entry* Best(uint32_t j) {
        Front_ += static_cast<size_t>((Back_ != Front_) & (At(Front_).End < j));
        while (Back_ != Front_ && At(Front_).End < j)
            ++Front_;
        return Back_ != Front_ ? &At(Front_) : nullptr;
    }

private:
    static_assert((Capacity & (Capacity - 1)) == 0);
    Entry& At(size_t i) { return Ring_[i & (Capacity - 1)]; }

    Entry* Ring_;
    size_t Front_ = 0;
    size_t Back_ = 0;
};

// Sliding minimum over a window of fixed width, for the literal runs: each
// aligned block of Width positions is scanned once from its end when it is
// complete and kept as minima from the start as its values come, so the
// window, the end of one block and the start of the next, is the lesser of
// two entries, with no queue to walk. Ties go to the newest position, as in
// MinWindow, so the parse is the same.
template <uint32_t Width> class FixedMinWindow {
public:
    struct Entry {
        int64_t Value;
        uint32_t Position;
    };

    // Positions come one by one from 0.
    void Push(uint32_t position, int64_t value) {
        const uint32_t slot = position % Width;
        const Entry e{value, position};
        Newest_ = position;
        FromStart_ = slot == 0 || value <= FromStart_.Value ? e : FromStart_;
        Values_[slot] = e;
        if (slot == Width - 1) {
            Entry least = e;
            FromEnd_[slot] = least;
            for (uint32_t s = slot; s-- > 0;) {
                least = Values_[s].Value < least.Value ? Values_[s] : least;
                FromEnd_[s] = least;
            }
        }
    }

    // The least of the last Width positions pushed.
    const Entry& Best() const {
        const Entry& fromEnd = FromEnd_[(Newest_ + 1) % Width];
        return FromStart_.Value <= fromEnd.Value ? FromStart_ : fromEnd;
    }

private:
    static_assert((Width & (Width - 1)) == 0);
    uint32_t Newest_ = 0;
    Entry FromStart_ = {Unreached, 0};
    std::array<Entry, Width> Values_{};
    // The previous block's minima until the current one is complete; none
    // before the first.
    std::array<Entry, Width> FromEnd_ = Filled({Unreached, 0});

    static std::array<Entry, Width> Filled(Entry e) {
        std::array<Entry, Width> a;
        a.fill(e);
        return a;
    }
};

constexpr uint32_t SpecialFarLengths[] = {256, 1024, 4096};

// The last token of a path in one word: kind in bits 0-2, length (up to
// 4096) in bits 3-15, distance (up to 16384) in bits 16-31.
constexpr uint32_t PackToken(TokenKind kind, uint32_t length, uint32_t distance) {
    return static_cast<uint32_t>(kind) | length << 3 | distance << 16;
}
static_assert(MaxTokenLength < (1 << 13) && MaxDistance < (1 << 16));

constexpr Token UnpackToken(uint32_t packed) {
    return {static_cast<TokenKind>(packed & 7), static_cast<uint16_t>(packed >> 3 & 0x1FFF),
            static_cast<uint16_t>(packed >> 16)};
}

} // namespace

OptimalParser::OptimalParser(std::span<const uint8_t> data, bool plain, uint32_t maxWalk)
    : Plain_(plain), Finder_(data, maxWalk), Key_(KeyRing, Unreached), Matches_(MatchRing) {}

void OptimalParser::Improve(uint32_t at, int64_t key, TokenKind kind, uint32_t length,
                            uint32_t distance) {
    int64_t& known = KeyAt(at);
    if (key >= known) return;
    known = key;
    Last_[at] = PackToken(kind, length, distance);
}

// Every edge out of `at` one by one; the plain form of the windows below.
void OptimalParser::RelaxAll(uint32_t at, uint32_t span, const ClassMatches& m) {
    const int64_t base = KeyAt(at);
    const uint32_t room = span - at;
    Improve(at + 1, base + TokenKey(TokenBits(TokenKind::Literal, 1)), TokenKind::Literal, 1, 0);
    for (uint32_t l = RunMinLength; l <= std::min<uint32_t>(RunMaxLength, room); ++l)
        Improve(at + l, base + TokenKey(TokenBits(TokenKind::Run, l)), TokenKind::Run, l, 0);
    for (uint32_t l = ShortMinLength; l <= std::min<uint32_t>(m.ShortLength, room); ++l)
        Improve(at + l, base + TokenKey(TokenBits(TokenKind::Short, l)), TokenKind::Short, l,
                m.ShortDistance);
    for (uint32_t l = NearMinLength; l <= std::min<uint32_t>(m.NearLength, room); ++l)
        Improve(at + l, base + TokenKey(TokenBits(TokenKind::Near, l)), TokenKind::Near, l,
                m.NearDistance);
    for (uint32_t l = FarMinLength; l <= std::min<uint32_t>(m.FarLength, room); ++l)
        if (IsFarLength(l))
            Improve(at + l, base + TokenKey(TokenBits(TokenKind::Far, l)), TokenKind::Far, l,
                    m.FarDistance);
}

void OptimalParser::ParseBlock(uint64_t begin, uint64_t end, std::vector<Token>& tokens) {
    tokens.clear();
    const auto span = static_cast<uint32_t>(end - begin);
    if (Finder_.Next() != begin) Finder_.Restart(begin);
    std::fill(Key_.begin(), Key_.end(), Unreached);
    Last_.resize(size_t{span} + 1);
    KeyAt(0) = 0;
    // Matches are found a batch ahead of the parse, which looks back at most
    // three positions.
    const auto matchesAt = [&](uint32_t i) -> ClassMatches& {
        return Matches_[i & (MatchRing - 1)];
    };

    // Zeroed: a window's first step may read a slot no entry has used yet.
    MinWindow<8>::Storage shortRing{};
    MinWindow<32>::Storage nearRing{};
    MinWindow<256>::Storage farRing{};
    MinWindow<8> shortWindow(shortRing);
    MinWindow<32> nearWindow(nearRing);
    MinWindow<256> farWindow(farRing);
    FixedMinWindow<RunMaxLength - RunMinLength + 1> runWindow;
    const auto push = [](auto& window, int64_t value, uint32_t from, uint32_t reach,
                         uint32_t minimum, uint32_t distance) {
        if (reach >= from + minimum)
            window.Push({value, from, reach, static_cast<uint16_t>(distance)});
    };
    // The best arrival at j so far, kept in registers until j is settled.
    int64_t bestKey = 0;
    uint32_t bestLast = 0;
    const auto offer = [&](int64_t key, TokenKind kind, uint32_t length, uint32_t distance) {
        if (key < bestKey) {
            bestKey = key;
            bestLast = PackToken(kind, length, distance);
        }
    };
    const auto pull = [&](auto& window, uint32_t j, int64_t add, TokenKind kind) {
        if (const auto* e = window.Best(j))
            offer(e->Value + add, kind, j - e->Position, e->Distance);
    };

    for (uint32_t j = 0; j <= span; ++j) {
        if (j > 0 && !Plain_) {
            bestKey = KeyAt(j);
            bestLast = Last_[j];
            offer(KeyAt(j - 1) + TokenKey(TokenBits(TokenKind::Literal, 1)), TokenKind::Literal, 1,
                  0);
            // Entries become usable once the class's shortest token fits.
            if (j >= ShortMinLength) {
                const uint32_t i = j - ShortMinLength;
                const ClassMatches& m = matchesAt(i);
                push(shortWindow, KeyAt(i), i, i + std::min<uint32_t>(m.ShortLength, span - i),
                     ShortMinLength, m.ShortDistance);
            }
            if (j >= NearMinLength) {
                const uint32_t i = j - NearMinLength;
                const ClassMatches& m = matchesAt(i);
                push(nearWindow, KeyAt(i), i, i + std::min<uint32_t>(m.NearLength, span - i),
                     NearMinLength, m.NearDistance);
                const uint32_t far = std::min<uint32_t>({m.FarLength, FarMaxPlainLength, span - i});
                push(farWindow, KeyAt(i), i, i + far, FarMinLength, m.FarDistance);
            }
            if (j >= RunMinLength) {
                // A run's cost grows with its length: keep the value as if
                // it started at 0 and add the length's share on arrival.
                const uint32_t k = j - RunMinLength;
                runWindow.Push(k, KeyAt(k) - (int64_t{8 * k} << 32));
            }
            pull(shortWindow, j, TokenKey(TokenBits(TokenKind::Short, 0)), TokenKind::Short);
            pull(nearWindow, j, TokenKey(TokenBits(TokenKind::Near, 0)), TokenKind::Near);
            pull(farWindow, j, TokenKey(TokenBits(TokenKind::Far, 0)), TokenKind::Far);
            if (j >= RunMinLength) {
                const auto& e = runWindow.Best();
                offer(e.Value + TokenKey(TokenBits(TokenKind::Run, j)), TokenKind::Run,
                      j - e.Position, 0);
            }
            KeyAt(j) = bestKey;
            Last_[j] = bestLast;
        }
        if (j == span) break;
        if (j % MatchBatch == 0)
            for (uint32_t i = j; i < std::min(span, j + MatchBatch); ++i)
                matchesAt(i) = Finder_.FindNext();
        const ClassMatches& m = matchesAt(j);
        // The slot last held position j + MaxTokenLength - KeyRing, long
        // settled; from here on tokens may reach the new one.
        KeyAt(j + MaxTokenLength) = Unreached;
        if (Plain_) {
            RelaxAll(j, span, m);
            continue;
        }
        for (const uint32_t l : SpecialFarLengths)
            if (m.FarLength >= l && span - j >= l)
                Improve(j + l, KeyAt(j) + TokenKey(TokenBits(TokenKind::Far, l)), TokenKind::Far, l,
                        m.FarDistance);
    }

    for (uint32_t at = span; at > 0; at -= tokens.back().Length)
        tokens.push_back(UnpackToken(Last_[at]));
    std::reverse(tokens.begin(), tokens.end());
}
