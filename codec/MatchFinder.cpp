#include "codec/MatchFinder.h"

#include "codec/PayloadFormat.h"

#include <algorithm>
#include <cstring>

using namespace payload;

namespace {

constexpr uint32_t Empty = 0xFFFFFFFF;
// Shorter matches are cheap to compare again.
constexpr uint32_t MinHintLength = 32;
constexpr uint32_t RingSize = 2 * MaxDistance;
constexpr uint32_t RingMask = RingSize - 1;
static_assert((RingSize & RingMask) == 0);

uint32_t Prefix(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | uint32_t{p[1]} << 8;
}

constexpr unsigned TripleHashBits = 16;
constexpr uint32_t PrefetchAhead = 4;
uint32_t TripleHash(const uint8_t* p) {
    const uint32_t v = Prefix(p) | uint32_t{p[2]} << 16;
    return (v * 2654435761u) >> (32 - TripleHashBits);
}

// Length of the common prefix of a and b, at least `from` (already known to
// be equal) and at most `limit`.
uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
    uint32_t n = from;
    while (n + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<uint32_t>(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Records a match of `length` at `distance`, seen in increasing distance
// order, into the classes it reaches.
void Record(ClassMatches& m, uint32_t length, uint32_t distance) {
    if (distance <= static_cast<uint32_t>(ShortMaxDistance)) {
        const uint32_t l = std::min<uint32_t>(length, ShortMaxLength);
        if (l > m.ShortLength) {
            m.ShortLength = static_cast<uint8_t>(l);
            m.ShortDistance = static_cast<uint8_t>(distance);
        }
    }
    if (length < static_cast<uint32_t>(NearMinLength)) return;
    if (distance <= static_cast<uint32_t>(NearMaxDistance)) {
        const uint32_t l = std::min<uint32_t>(length, NearMaxLength);
        if (l > m.NearLength) {
            m.NearLength = static_cast<uint8_t>(l);
            m.NearDistance = static_cast<uint16_t>(distance);
        }
    }
    const uint32_t l = std::min<uint32_t>(length, MaxTokenLength);
    if (l > m.FarLength) {
        m.FarLength = static_cast<uint16_t>(l);
        m.FarDistance = static_cast<uint16_t>(distance);
    }
}

} // namespace

MatchFinder::MatchFinder(std::span<const uint8_t> data, uint32_t maxWalk)
    : Data_(data), MaxWalk_(maxWalk == 0 ? 0xFFFFFFFF : maxWalk), PairHead_(0x10000, Empty),
      Head_(size_t{1} << TripleHashBits, Empty), Child_(2 * size_t{RingSize}, Empty) {}

void MatchFinder::Restart(uint64_t position) {
    std::fill(PairHead_.begin(), PairHead_.end(), Empty);
    std::fill(Head_.begin(), Head_.end(), Empty);
    HintCount_ = 0;
    for (std::vector<Run>& runs : Runs_)
        runs.clear();
    std::fill(std::begin(Old_), std::end(Old_), 0);
    Current_ = {};
    Scanned_ = 0;
    EndKnown_ = false;
    Listed_ = true;
    Longer_.clear();
    Next_ = position - std::min<uint64_t>(position, MaxDistance);
    while (Next_ < position)
        FindNext();
}

ClassMatches MatchFinder::FindNext() {
    ClassMatches m;
    const uint64_t here = Next_++;
    const uint64_t left = Data_.size() - here;
    if (left < static_cast<uint64_t>(ShortMinLength)) {
        HintCount_ = 0;
        return m;
    }
    const auto cur = static_cast<uint32_t>(here);
    const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(left, MaxTokenLength));
    const uint8_t* base = Data_.data();
    const uint8_t* s = base + cur;
    // The tables are read at random: ask for the entries of a search a few
    // positions on now, so they have come by then.
    if (left >= PrefetchAhead + 3) {
        __builtin_prefetch(&Head_[TripleHash(s + PrefetchAhead)]);
        __builtin_prefetch(&PairHead_[Prefix(s + PrefetchAhead)]);
    }

    // A two-byte match only serves a short token, so the nearest one within
    // its reach is enough; longer matches come from the tree.
    uint32_t& pair = PairHead_[Prefix(s)];
    if (pair != Empty && cur - pair <= static_cast<uint32_t>(ShortMaxDistance)) {
        m.ShortLength = static_cast<uint8_t>(ShortMinLength);
        m.ShortDistance = static_cast<uint8_t>(cur - pair);
    }
    pair = cur;
    if (left < static_cast<uint64_t>(NearMinLength)) {
        HintCount_ = 0;
        return m;
    }

    // Inside a long run every position but the first is settled here
    // without the tree.
    bool inRun = false;
    uint32_t remaining = 0;
    if (s[0] == s[1] && s[1] == s[2]) {
        if (!InCurrentRun(cur))
            EnterRun(cur);
        else if (!EndKnown_ && Scanned_ - cur <= static_cast<uint32_t>(MaxTokenLength))
            ScanRun();
        // Until the end is met the run reaches beyond any token.
        remaining = Scanned_ - cur;
        inRun = remaining > ShortRun;
        // The previous position may be out of the tree.
        if (cur > Current_.Start) Record(m, std::min(remaining, limit), 1);
        if (inRun && cur > Current_.Start) {
            HintCount_ = 0;
            if (remaining < limit) RecordLonger(m, remaining, limit);
            if (EndKnown_ && !Listed_) ListRun();
            return m;
        }
    }

    uint32_t& head = Head_[TripleHash(s)];
    uint32_t candidate = head;
    head = cur;
    // Where the next node smaller ([0]) or larger ([1]) than the new suffix
    // is linked, and how far those bounding nodes are known to agree with
    // it. Triples share a bucket by hash: nothing is known to agree yet.
    uint32_t* const node = &Child_[2 * (cur & RingMask)];
    uint32_t* link[2] = {node, node + 1};
    uint32_t agreed[2] = {0, 0};
    const Hint* const previous = Hints_[HintSet_];
    const size_t previousCount = HintCount_;
    HintSet_ ^= 1;
    Hint* const hints = Hints_[HintSet_];
    HintCount_ = 0;
    // Distances grow along the walk, so a match no longer than one already
    // met is in no class the nearer one does not serve as well.
    uint32_t longest = ShortMinLength - 1;

    for (uint32_t steps = 0;; ++steps) {
        if (candidate == Empty || cur - candidate > static_cast<uint32_t>(MaxDistance) ||
            steps == MaxWalk_) {
            *link[0] = Empty;
            *link[1] = Empty;
            break;
        }
        uint32_t* const children = &Child_[2 * (candidate & RingMask)];
        const uint8_t* c = base + candidate;
        const uint32_t distance = cur - candidate;
        uint32_t known = std::min(agreed[0], agreed[1]);
        for (size_t h = 0; h < previousCount; ++h)
            if (previous[h].Distance == distance) known = std::max(known, previous[h].Length - 1);
        const uint32_t length = CommonLength(c, s, known, limit);
        if (length > longest) {
            longest = length;
            Record(m, length, distance);
            if (length >= MinHintLength && HintCount_ < MaxHints)
                hints[HintCount_++] = {distance, length};
        }
        if (length == limit) {
            // Equal as far as any token can use: the new position replaces
            // the old one, which is farther and no longer needed.
            *link[0] = children[0];
            *link[1] = children[1];
            break;
        }
        if (c[length] < s[length]) {
            // The candidate sorts below the new suffix: it bounds the smaller
            // side, and the walk goes on into its larger subtree.
            *link[0] = candidate;
            link[0] = &children[1];
            agreed[0] = length;
            candidate = children[1];
        } else {
            *link[1] = candidate;
            link[1] = &children[0];
            agreed[1] = length;
            candidate = children[0];
        }
    }
    if (inRun) {
        // The first position of a run matches the insides of earlier runs,
        // which the tree does not hold.
        if (remaining <= limit) RecordLonger(m, remaining, limit);
        RecordRunInsides(m, cur, remaining, limit);
        if (EndKnown_ && !Listed_) ListRun();
    }
    return m;
}

bool MatchFinder::InCurrentRun(uint32_t position) const {
    return position >= Current_.Start && position < Scanned_;
}

void MatchFinder::EnterRun(uint32_t position) {
    const uint8_t* base = Data_.data();
    const uint8_t b = base[position];
    // Only after a restart can the run have begun before `position`.
    uint32_t start = position;
    while (start > 0 && position - start < LengthCap && base[start - 1] == b)
        --start;
    Current_ = {start, 0, 0};
    Scanned_ = position;
    EndKnown_ = false;
    Listed_ = false;
    ScanRun();
}

void MatchFinder::ScanRun() {
    const uint8_t* base = Data_.data();
    const uint8_t b = base[Current_.Start];
    const uint64_t stop = std::min<uint64_t>(Data_.size(), uint64_t{Scanned_} + 2 * MaxTokenLength);
    while (Scanned_ < stop && base[Scanned_] == b)
        ++Scanned_;
    if (Scanned_ == stop && stop != Data_.size()) return;
    EndKnown_ = true;
    Current_.End = Scanned_;
    Current_.Length = std::min(Current_.End - Current_.Start, LengthCap);
    Longer_.clear();
    if (Current_.Length <= ShortRun) {
        Listed_ = true;
        return;
    }

    // A position r before the end matches the position r before the end
    // of an earlier run of at least r bytes, for r bytes and then as far as
    // the bytes after both runs agree: the distance between the ends.
    Longer_.clear();
    const uint32_t end = Current_.End;
    const auto tailCap =
        static_cast<uint32_t>(std::min<uint64_t>(Data_.size() - end, MaxTokenLength));
    const std::vector<Run>& runs = Runs_[b];
    for (size_t i = runs.size(); i-- > Old_[b];) {
        const Run& earlier = runs[i];
        const uint32_t distance = end - earlier.End;
        if (distance > static_cast<uint32_t>(MaxDistance)) break;
        // A nearer run at least as long with as long a tail serves every
        // position as well.
        const auto covers = [&](uint32_t tail) {
            return std::any_of(Longer_.begin(), Longer_.end(), [&](const Longer& l) {
                return l.Length >= earlier.Length && l.Tail >= tail;
            });
        };
        if (covers(tailCap)) continue;
        const uint32_t tail = CommonLength(base + earlier.End, base + end, 0, tailCap);
        if (tail == 0 || covers(tail)) continue;
        Longer_.push_back({earlier.Length, distance, tail});
        if (earlier.Length >= Current_.Length && tail == tailCap) break;
    }
}

void MatchFinder::ListRun() {
    Listed_ = true;
    const uint8_t b = Data_[Current_.Start];
    std::vector<Run>& runs = Runs_[b];
    uint32_t& old = Old_[b];
    while (old < runs.size() && runs[old].End + static_cast<uint32_t>(MaxDistance) < Current_.Start)
        ++old;
    if (old >= 1024 && 2 * size_t{old} >= runs.size()) {
        runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(old));
        old = 0;
    }
    runs.push_back(Current_);
}

void MatchFinder::RecordLonger(ClassMatches& m, uint32_t remaining, uint32_t limit) const {
    for (const Longer& l : Longer_)
        if (l.Length >= remaining) Record(m, std::min(remaining + l.Tail, limit), l.Distance);
}

void MatchFinder::RecordRunInsides(ClassMatches& m, uint32_t position, uint32_t remaining,
                                   uint32_t limit) const {
    // The position k before an earlier run's end, ShortRun < k < its
    // length, matches min(k, remaining) bytes, more when k == remaining (see
    // RecordLonger); the positions nearer its end are in the tree.
    // Per class the best is the largest k still within reach.
    const std::vector<Run>& runs = Runs_[Data_[position]];
    const uint32_t want = std::min(remaining, limit);
    for (size_t i = runs.size(); i-- > Old_[Data_[position]];) {
        const Run& earlier = runs[i];
        const uint32_t near = position - earlier.End;
        if (near >= static_cast<uint32_t>(MaxDistance)) break;
        for (const uint32_t reach :
             {static_cast<uint32_t>(ShortMaxDistance), static_cast<uint32_t>(NearMaxDistance),
              static_cast<uint32_t>(MaxDistance)}) {
            if (near >= reach) continue;
            const uint32_t k = std::min({want, earlier.Length - 1, reach - near});
            if (k > ShortRun) Record(m, k, near + k);
        }
        // Farther runs give no more in any class.
        if (earlier.Length - 1 >= want) break;
    }
}

ClassMatches FindMatchesPlainly(std::span<const uint8_t> data, uint64_t position) {
    ClassMatches m;
    const uint64_t limit = std::min<uint64_t>(data.size() - position, MaxTokenLength);
    const uint64_t reach = std::min<uint64_t>(position, MaxDistance);
    for (uint64_t distance = 1; distance <= reach; ++distance) {
        uint64_t length = 0;
        while (length < limit && data[static_cast<size_t>(position + length)] ==
                                     data[static_cast<size_t>(position - distance + length)])
            ++length;
        if (length >= static_cast<uint64_t>(ShortMinLength))
            Record(m, static_cast<uint32_t>(length), static_cast<uint32_t>(distance));
        // Nothing farther can be longer, and the nearer classes are settled.
        if (length == limit) break;
    }
    return m;
}
