#include "codec/DecodePayload.h"

#include "classlib/Exceptions.h"
#include "codec/CheckingStream.h"
#include "codec/DecodeInternal.h"
#include "codec/LiteralRuns.h"
#include "codec/PayloadError.h"
#include "codec/PayloadFormat.h"
#include "codec/Processor.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace payload;

namespace {

// malloc rather than a nothrow new[]: the same null on failure without the
// C++ runtime's nothrow operator and the frame tables it brings to the stub.
struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t[], FreeBytes>;

Bytes Allocate(int64_t size) {
    auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (p == nullptr) throw EOutOfMemory();
    return Bytes(p);
}

[[noreturn]] void Damaged() {
    throw EPayloadError(Texts::PayloadDamaged);
}

// The counters of one decode, shared by both paths so that either can pick up
// where the other stopped. The input is the coded data followed by
// InputSlack zero bytes; the decode reads the coded data where it lies and
// moves to InputTail for its last tokens (EnterTailIfNear).
//
// The window of the format lives in a ring of whole pieces (RingStart to
// RingEnd in Out): the unflushed bytes are [Base, Fill), going round the
// ring's end once the fill has (Fill < Base), and a flush only moves Base on.
// Each piece lies whole between the ring's ends, so it is written where it
// lies; only the last MaxDistance bytes before the end are copied, in front
// of the start, each time the fill goes round, for the matches that reach
// back across it.
struct DecodeState {
    const uint8_t* In;
    int64_t InputSize; // readable bytes at In
    int64_t Pos;       // read position in In
    uint32_t Flags;    // current flag byte, next token's bit in bit 7
    int Bits;          // flag bits used in the current group
    uint8_t* Out;      // the buffer holding the output window
    int32_t Base;      // where the window's unflushed bytes start in Out
    int32_t Fill;      // where they end, in [RingStart, RingEnd)
    int64_t Produced;
    FlushObserver* Observer;
    // When the destination is a checking stream, the CRC is taken as the
    // bytes are made, every DigestStep bytes while they are still in cache,
    // rather than by the stream once a whole piece has gone cold. Digested
    // is where in Out that has reached.
    TCheckingStream* Digest;
    int32_t Digested;
};

// The ring holds the unflushed bytes (fewer than FlushThreshold and a token)
// and, behind them, the history that the next tokens may reach, with room for
// the fast path's blocks past the fill. Its pages are all that a decode
// touches of the buffer, nearly: the fewer, the fewer page faults, which cost
// a fresh buffer more than the decode of the same bytes.
constexpr int32_t RingStart = MaxDistance;
constexpr int32_t RingSize = 3 * FlushPiece;
constexpr int32_t RingEnd = RingStart + RingSize;
// The most the fast path's blocks write past a token's end: a literal run's
// three 16-byte blocks, for a run of 9.
constexpr int32_t FastOverwrite = 48 - RunMinLength;
// Behind the ring: the overrun of the token that crosses its end, and room
// to make the last piece whole when it goes round the end (DecodeCoded).
constexpr int32_t WindowBuffer = RingEnd + FlushPiece + MaxTokenLength + FastOverwrite;
static_assert(RingSize % FlushPiece == 0 && FlushThreshold % FlushPiece == 0);
static_assert(FlushThreshold + 2 * MaxTokenLength + FastOverwrite + MaxDistance <= RingSize);
static_assert(FlushThreshold - FlushPiece <= FlushPiece);
// The CRC's steps: within the first levels of cache, long enough that each
// call runs at the CRC's full speed.
constexpr int32_t DigestStep = 0x10000;

void DigestUpTo(DecodeState& s, int32_t end) {
    s.Digest->Digest(s.Out + s.Digested, end - s.Digested);
    s.Digested = end;
}

void DigestIfDue(DecodeState& s) {
    if (s.Digest && s.Fill - s.Digested >= DigestStep) DigestUpTo(s, s.Fill);
}

int32_t Unflushed(const DecodeState& s) {
    return s.Fill - s.Base + (s.Fill < s.Base ? RingSize : 0);
}

// After each token, once the fill has reached the ring's end: the history
// copied in front of the start and the token's bytes past the end moved to
// it; the CRC goes up to the end first, in order.
void GoRoundIfAtEnd(DecodeState& s) {
    if (s.Fill < RingEnd) return;
    if (s.Digest) {
        if (s.Digested < RingEnd) DigestUpTo(s, RingEnd);
        s.Digested -= RingSize;
    }
    std::memcpy(s.Out + RingStart - MaxDistance, s.Out + RingEnd - MaxDistance, MaxDistance);
    std::memcpy(s.Out + RingStart, s.Out + RingEnd, static_cast<size_t>(s.Fill - RingEnd));
    s.Fill -= RingSize;
}

void FlushIfFull(DecodeState& s, TStream& destination) {
    GoRoundIfAtEnd(s);
    if (Unflushed(s) < FlushThreshold) return;
    if (s.Digest) DigestUpTo(s, s.Fill);
    destination.WriteBuffer(s.Out + s.Base, FlushPiece);
    s.Base += FlushPiece;
    if (s.Base == RingEnd) s.Base = RingStart;
    if (s.Observer) s.Observer->Flushed();
}

// The most input one token takes from its first byte on: B0, a run of
// RunMaxLength bytes, and the next flag byte after it.
constexpr int64_t MaxTokenInput = 1 + RunMaxLength + 1;
// The coded data's last bytes, copied with the slack behind them once the read
// position comes within MaxTokenInput of the end. From there on every token
// reads this copy, so no read goes past the coded data, and the bytes and
// bounds it sees are those of the coded data followed by its slack.
constexpr int64_t TailKeep = 64;
static_assert(TailKeep >= MaxTokenInput);

struct InputTail {
    uint8_t Bytes[TailKeep + InputSlack];
};

// Before each token: where no token can reach past the coded data from here,
// nothing changes; otherwise the decode moves onto the tail, once.
void EnterTailIfNear(DecodeState& s, const uint8_t* coded, int64_t codedLength, InputTail& tail,
                     int64_t& tailAt) {
    if (s.Pos <= tailAt) return;
    const int64_t keep = std::min(codedLength, TailKeep);
    const int64_t base = codedLength - keep;
    std::memcpy(tail.Bytes, coded + base, static_cast<size_t>(keep));
    std::memset(tail.Bytes + keep, 0, InputSlack);
    s.In = tail.Bytes;
    s.InputSize = keep + InputSlack;
    s.Pos -= base;
    tailAt = INT64_MAX;
}

// One token, the flag bookkeeping after it and the flush rule; every read is
// checked against the input buffer and every match against the bytes produced.
void CheckedToken(DecodeState& s, TStream& destination) {
    auto need = [&s](int64_t n) {
        if (s.Pos + n > s.InputSize) Damaged();
    };
    const uint8_t* in = s.In;
    uint8_t* out = s.Out;

    if ((s.Flags & 0x80) == 0) {
        need(1);
        out[s.Fill++] = in[s.Pos++];
        ++s.Produced;
    } else {
        need(1);
        const uint32_t b0 = in[s.Pos++];
        int32_t distance = 0;
        int32_t length = 0;
        if (b0 & 0x80) {
            need(1);
            const uint32_t b1 = in[s.Pos++];
            if (b0 & 0x40) {
                distance = static_cast<int32_t>(((b0 << 8) + b1) & 0x3FFF) + 1;
                need(1);
                length = FarMatchLength(in[s.Pos++]);
            } else {
                distance = static_cast<int32_t>(((b0 & 0x3F) << 4) + (b1 >> 4)) + 1;
                length = static_cast<int32_t>(b1 & 0x0F) + NearMinLength;
            }
        } else if ((b0 & 3) == 3) {
            length = static_cast<int32_t>(b0 >> 2) + RunMinLength;
            need(length);
            std::memcpy(out + s.Fill, in + s.Pos, static_cast<size_t>(length));
            s.Pos += length;
        } else {
            distance = static_cast<int32_t>(b0 >> 2) + 1;
            length = static_cast<int32_t>(b0 & 3) + ShortMinLength;
        }
        if (distance != 0) {
            if (distance > s.Produced) Damaged();
            const uint8_t* from = out + s.Fill - distance;
            for (int32_t i = 0; i < length; ++i)
                out[s.Fill + i] = from[i];
        }
        s.Fill += length;
        s.Produced += length;
    }

    s.Flags = (s.Flags << 1) & 0xFF;
    if (++s.Bits == 8) {
        // Taken even after the last token; a well-formed stream has it in the
        // slack at worst. Past the slack it matters only if a token follows,
        // and that token's own read fails.
        s.Bits = 0;
        if (s.Pos < s.InputSize) s.Flags = in[s.Pos++];
    }
    FlushIfFull(s, destination);
}

// The fast path reads and writes in fixed-size blocks that may run past a
// token's end. Past the input that is at most FastOverread bytes beyond the
// largest group (8 literal runs of 41 bytes and the next flag byte); in the
// window the overrun lands above the fill, where the next tokens overwrite it
// before anything reads it (FastOverwrite at most).
constexpr int64_t FastOverread = 16;
constexpr int64_t FastGroupInput = 8 * (1 + RunMaxLength) + 1 + FastOverread;
// A group produces at most this much; with that much room left no token of it
// needs the bound test.
constexpr int64_t FastGroupOutput = 8 * MaxTokenLength;
// Each step of a group takes up to eight literals and then one coded token, all
// of which must start below the stop.
constexpr int64_t FastStepMargin = 8;

[[gnu::always_inline]] inline void Copy8(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 8);
}

[[gnu::always_inline]] inline void Copy16(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 16);
}

// For a distance below 8: where the source of op[4..7] may start so that it
// reads only bytes already written, and the smallest multiple of the distance
// that is at least 8, the distance the copy continues with after op[0..7].
constexpr std::array<uint8_t, 8> SpreadForward = {0, 1, 2, 1, 0, 4, 4, 4};
constexpr std::array<uint8_t, 8> WholePeriods = {0, 8, 8, 9, 8, 10, 12, 14};

// A match of 2..4096 bytes whose source lies `distance` (>= 1) before `op`,
// with the byte-order semantics of a byte-by-byte copy. Writes 32 bytes at
// least, so up to 30 past the end; matches of up to 32 bytes, nearly all of
// them, take no length-dependent branch.
[[gnu::always_inline]] inline void CopyMatch(uint8_t* op, size_t distance, size_t length) {
    const uint8_t* from = op - distance;
    if (__builtin_expect(distance >= 16, 1)) {
        // Each 16-byte block reads only bytes written before it.
        Copy16(op, from);
        Copy16(op + 16, from + 16);
        if (__builtin_expect(length > 32, 0)) {
            for (size_t i = 32; i < length; i += 16)
                Copy16(op + i, from + i);
        }
        return;
    }
    if (distance < 8) {
        // Four bytes one at a time, then four from a source moved on by whole
        // periods into what is written; the rest repeats the first bytes.
        op[0] = from[0];
        op[1] = from[1];
        op[2] = from[2];
        op[3] = from[3];
        std::memcpy(op + 4, from + SpreadForward[distance], 4);
        from = op - WholePeriods[distance];
    } else {
        Copy8(op, from);
    }
    // From here `from + 8` lies 8 or more bytes before `op + 8`.
    Copy8(op + 8, from + 8);
    Copy8(op + 16, from + 16);
    Copy8(op + 24, from + 24);
    for (size_t i = 32; i < length; i += 8)
        Copy8(op + i, from + i);
}

struct FastCursor {
    const uint8_t* Ip;
    uint8_t* Op;
    // Where the first byte produced lies, while it is in the ring; before
    // the ring once the fill has gone round, and any history is there.
    const uint8_t* const First;
    // No token may start here or later: the first byte at or past the decoded
    // length, the flush threshold or the ring's end, whichever comes first.
    uint8_t* const Stop;
};

// One group whose flag byte is `flags`; returns the number of flag bits used,
// 8 when the whole group was decoded. Bounded, it returns early at a token
// boundary once fewer than FastStepMargin bytes are left below the stop;
// otherwise the caller has made sure the whole group fits below it. Without
// ShortHistory the caller has made sure the window holds MaxDistance bytes
// behind the cursor, so that no distance can reach before the first byte.
template <bool Bounded, bool ShortHistory>
[[gnu::always_inline]] inline int FastGroup(FastCursor& c, uint32_t flags) {
    const uint8_t* ip = c.Ip;
    uint8_t* op = c.Op;
    // While the ring holds every byte produced, a distance beyond the fill
    // reaches before the first byte. Once the fill has gone round, the ring
    // holds more history than any distance, so the same test is exact then too.
    const uint8_t* const first = c.First;
    auto check = [&](size_t distance) {
        if constexpr (ShortHistory) {
            if (distance > static_cast<size_t>(op - first)) Damaged();
        }
    };

    // The runs fill the low 32 bits (LiteralRuns.h): 32-bit shifts, one
    // register on 32-bit x86.
    const uint64_t entry = LiteralRuns[flags];
    auto runs = static_cast<uint32_t>(entry);
    auto coded = static_cast<uint32_t>(entry >> 56);
    int used = 8;
    int consumed = 0;
    for (;;) {
        if constexpr (Bounded) {
            if (c.Stop - op <= FastStepMargin) {
                used = consumed;
                break;
            }
        }
        const auto literals = static_cast<size_t>(runs & 15);
        runs >>= 4;
        std::memcpy(op, ip, 8);
        op += literals;
        ip += literals;
        if (coded-- == 0) break;
        if constexpr (Bounded) consumed += static_cast<int>(literals) + 1;

        const uint32_t b0 = *ip++;
        if (b0 < 0x80) {
            if ((b0 & 3) == 3) {
                const size_t length = (b0 >> 2) + RunMinLength;
                Copy16(op, ip);
                Copy16(op + 16, ip + 16);
                Copy16(op + 32, ip + 32);
                op += length;
                ip += length;
            } else {
                const size_t distance = (b0 >> 2) + 1;
                check(distance);
                const uint8_t* from = op - distance;
                if (distance >= 4) {
                    std::memcpy(op, from, 4);
                } else {
                    for (size_t i = 0; i < 4; ++i)
                        op[i] = from[i];
                }
                op += (b0 & 3) + ShortMinLength;
            }
            continue;
        }

        // Near and far matches share one path: which of the two comes next
        // follows the data too closely for a branch to predict it. The choice
        // is made with a mask, by arithmetic alone, which the compiler keeps
        // as it is rather than turning it back into a branch. B2 is read for
        // a near match too; it lies within the overread allowance.
        static_assert(NearMinLength == FarMinLength);
        const uint32_t b1 = ip[0];
        const uint32_t b2 = ip[1];
        const uint32_t far = (b0 + 0x40) >> 8; // 1 for 0xC0..0xFF
        const uint32_t farMask = 0u - far;
        // A near match's distance is the far reading's 14 bits, shifted by 4.
        const uint32_t nearShift = (~b0 >> 4) & 4;
        const size_t distance = (((b0 << 8 | b1) & 0x3FFF) >> nearShift) + 1;
        const uint32_t farB2 = b2 & farMask;
        size_t length = (farB2 | (b1 & 0x0F & ~farMask)) + FarMinLength;
        ip += 1 + far;
        if (__builtin_expect(farB2 >= FarLength256, 0))
            length = static_cast<size_t>(FarMatchLength(b2));
        check(distance);
        CopyMatch(op, distance, length);
        op += length;
    }
    c.Ip = ip;
    c.Op = op;
    return used;
}

// The decode loop. In the Windows builds it has a section of its own, in which
// the stub's build finds it in the link map and checks the code that the
// compiler made of it (stub/check-decode-loop.py); not inlined, so that all of
// it lies there.
#ifdef _WIN32
#define DECODE_LOOP [[gnu::noinline, gnu::section(".text$decode")]]
#else
#define DECODE_LOOP [[gnu::noinline]]
#endif

// Groups while the input buffer holds the largest group, each token starting
// below the decoded length, the flush threshold and the ring's end, so the
// loop test, the flush rule and the ring's turn hold as in the checked path.
// Where a whole group of maximal tokens fits below the stop, no token is
// tested at all. May stop inside a group, at a token boundary; the caller
// then applies the flush rule (FlushIfFull, which turns the ring too). Entered
// at a group boundary (Bits == 0); returns false when it decoded nothing.
[[gnu::always_inline]] inline bool FastGroupsBody(DecodeState& s, int64_t decoded) {
    if (s.Pos > s.InputSize - FastGroupInput) return false;
    uint8_t* const window = s.Out;
    const int64_t stop = s.Fill + std::min<int64_t>({FlushThreshold - Unflushed(s),
                                                     decoded - s.Produced, RingEnd - s.Fill});
    const bool wentRound = s.Produced > s.Fill - RingStart;
    FastCursor c{s.In + s.Pos, window + s.Fill, window + (wentRound ? 0 : RingStart),
                 window + stop};
    const uint8_t* const ipLimit = s.In + (s.InputSize - FastGroupInput);
    uint8_t* const start = c.Op;
    uint32_t flags = s.Flags;
    const uint8_t* digestAt = window + (s.Digest ? s.Digested + DigestStep : WindowBuffer);

    while (c.Ip <= ipLimit) {
        // The first 16 KiB of a decode, where a distance may reach before the
        // first byte, take the bounded group too: one copy of the group less
        // in the program, for a test per token over a few thousand tokens.
        const bool shortHistory = c.Op - c.First < MaxDistance;
        if (!shortHistory && c.Stop - c.Op > FastGroupOutput + FastStepMargin) {
            FastGroup<false, false>(c, flags);
        } else if (const int used = FastGroup<true, true>(c, flags); used < 8) {
            s.Bits = used;
            flags = (flags << used) & 0xFF;
            break;
        }
        flags = *c.Ip++;
        if (c.Op >= digestAt) {
            DigestUpTo(s, static_cast<int32_t>(c.Op - s.Out));
            digestAt = c.Op + DigestStep;
        }
    }

    s.Pos = c.Ip - s.In;
    s.Flags = flags;
    s.Fill = static_cast<int32_t>(c.Op - window);
    s.Produced += c.Op - start;
    return c.Op != start;
}

#ifdef __i386__
// On 32-bit x86 this plain loop runs only on processors without SSE2, from
// before 2003, which no Windows since 8 starts on: it keeps the level of the
// build (-Os in the stub), outside the checked section.
[[gnu::noinline]] bool FastGroups(DecodeState& s, int64_t decoded) {
    return FastGroupsBody(s, decoded);
}
#else
DECODE_LOOP bool FastGroups(DecodeState& s, int64_t decoded) {
    return FastGroupsBody(s, decoded);
}
#endif

#ifdef __i386__
// The same loop with its copies in SSE2 registers, 16 bytes a move where the
// plain build has four, and compiled for speed whatever the build's level:
// at -Os and -Oz the copies become `rep movsl` with the values spilled to the
// stack, at a third of the speed. 32-bit Windows keeps the stack only 4-byte
// aligned, yet the loop does not realign its own: that would hold its frame
// in a seventh register, which its pointers need (a fifth of its speed on
// text). Its vectors live in registers and move unaligned; the stub's build
// fails should the compiler ever give it an aligned stack slot
// (stub/check-decode-loop.py).
DECODE_LOOP [[gnu::target("sse2"), gnu::optimize("O2")]] bool FastGroupsWide(DecodeState& s,
                                                                             int64_t decoded) {
    return FastGroupsBody(s, decoded);
}
#else
bool FastGroupsWide(DecodeState& s, int64_t decoded) {
    return FastGroups(s, decoded);
}
#endif

// The coded bytes read from a stream as the decode goes, for a source that is
// read once (a pipe) and may be of any size: a buffer of ReadPiece bytes and
// the slack, refilled whenever the read position comes near the end of what
// it holds; once the last coded byte is in, the slack's zeros follow it there,
// as InputTail's follow the coded data in place.
struct ReadAhead {
    TStream& Source;
    int64_t Left; // coded bytes not read yet
    Bytes Buffer;
};

constexpr int64_t ReadPiece = 0x100000;
// Refilled with fewer than this ahead: a whole fast group and then some, and
// so always more than a checked token takes.
constexpr int64_t RefillMargin = 2 * FastGroupInput;
static_assert(RefillMargin >= MaxTokenInput && ReadPiece > 2 * RefillMargin);

void Refill(DecodeState& s, ReadAhead& r) {
    uint8_t* const buffer = r.Buffer.get();
    const int64_t kept = s.InputSize - s.Pos;
    std::memmove(buffer, buffer + s.Pos, static_cast<size_t>(kept));
    const int64_t take = std::min(r.Left, ReadPiece - kept);
    r.Source.ReadBuffer(buffer + kept, static_cast<int32_t>(take));
    r.Left -= take;
    s.In = buffer;
    s.Pos = 0;
    s.InputSize = kept + take;
    if (r.Left == 0) {
        std::memset(buffer + s.InputSize, 0, InputSlack);
        s.InputSize += InputSlack;
    }
}

void RefillIfNear(DecodeState& s, ReadAhead& r) {
    if (r.Left > 0 && s.Pos > s.InputSize - RefillMargin) Refill(s, r);
}

// Decodes the coded data, in place at `coded` or, with `streamed`, read from
// its stream as the decode goes.
void DecodeCoded(const uint8_t* coded, int32_t codedLength, int32_t decoded, TStream& destination,
                 DecodePath path, FlushObserver* observer, TCheckingStream* digest,
                 ReadAhead* streamed = nullptr) {
    auto window = Allocate(WindowBuffer);
    InputTail tail;
    // In place while the read position is at or below this.
    int64_t tailAt = streamed ? INT64_MAX : int64_t{codedLength} - MaxTokenInput;

    DecodeState s{coded,     codedLength, 0, 0,        0,      window.get(),
                  RingStart, RingStart,   0, observer, digest, RingStart};
    if (streamed) {
        s.InputSize = 0;
        Refill(s, *streamed);
    }
    EnterTailIfNear(s, coded, codedLength, tail, tailAt);
    s.Flags = s.In[s.Pos++];
    while (s.Produced < decoded) {
        if (streamed) RefillIfNear(s, *streamed);
        EnterTailIfNear(s, coded, codedLength, tail, tailAt);
        if (path != DecodePath::Checked && s.Bits == 0 &&
            (path == DecodePath::FastWide ? FastGroupsWide(s, decoded) : FastGroups(s, decoded))) {
            FlushIfFull(s, destination);
            continue;
        }
        CheckedToken(s, destination);
        DigestIfDue(s);
    }
    if (digest) DigestUpTo(s, s.Fill);
    if (s.Fill < s.Base) {
        // The last piece goes round the ring's end: its start is moved on
        // behind it, so that it is written whole.
        std::memcpy(s.Out + RingEnd, s.Out + RingStart, static_cast<size_t>(s.Fill - RingStart));
        s.Fill += RingSize;
    }
    destination.WriteBuffer(s.Out + s.Base, s.Fill - s.Base);
}

PayloadHeader ReadHeader(const uint8_t (&raw)[HeaderSize]) {
    const PayloadHeader header = ParseHeader(raw);
    if (header.CodedLength < 0) Damaged();
    return header;
}

// The entries' path: the widest this processor has. Asked on each call (a
// CPUID per decode) rather than kept in a guarded static.
DecodePath DefaultPath() {
    return HasPath(DecodePath::FastWide) ? DecodePath::FastWide : DecodePath::Fast;
}

} // namespace

bool payload::HasPath([[maybe_unused]] DecodePath path) {
#ifdef __i386__
    return path != DecodePath::FastWide || processor::HasSse2();
#else
    return true; // SSE2 is the x86-64 baseline, and other processors take Fast's code
#endif
}

void DecodePayload(TStream& source, TStream& destination, DecodePath path,
                   TCheckingStream* digest) {
    uint8_t raw[HeaderSize];
    source.ReadBuffer(raw, HeaderSize);
    const PayloadHeader header = ReadHeader(raw);
    const int32_t coded = header.CodedLength;
    // Refuse before allocating: the read would fail anyway.
    if (coded > source.Size() - source.Position()) throw EReadError();

    // At least one byte, so that an empty coded part still has an address.
    auto input = Allocate(std::max(coded, 1));
    source.ReadBuffer(input.get(), coded);
    DecodeCoded(input.get(), coded, header.DecodedLength, destination, path, nullptr, digest);
}

void DecodePayload(TStream& source, TStream& destination) {
    DecodePayload(source, destination, DefaultPath(), nullptr);
}

void DecodePayload(TStream& source, TCheckingStream& destination) {
    DecodePayload(source, destination, DefaultPath(), &destination);
}

void DecodePayloadInPlace(std::span<const uint8_t> stream, TStream& destination, DecodePath path,
                          FlushObserver* observer, TCheckingStream* digest) {
    const auto size = static_cast<int64_t>(stream.size());
    if (size < HeaderSize) throw EReadError();
    uint8_t raw[HeaderSize];
    std::memcpy(raw, stream.data(), HeaderSize);
    const PayloadHeader header = ReadHeader(raw);
    if (header.CodedLength > size - HeaderSize) throw EReadError();
    DecodeCoded(stream.data() + HeaderSize, header.CodedLength, header.DecodedLength, destination,
                path, observer, digest);
}

void DecodePayloadAsRead(TStream& source, TStream& destination, DecodePath path,
                         TCheckingStream* digest) {
    uint8_t raw[HeaderSize];
    source.ReadBuffer(raw, HeaderSize);
    const PayloadHeader header = ReadHeader(raw);
    ReadAhead streamed{source, header.CodedLength, Allocate(ReadPiece + InputSlack)};
    DecodeCoded(nullptr, header.CodedLength, header.DecodedLength, destination, path, nullptr,
                digest, &streamed);
}

void DecodePayloadAsRead(TStream& source, TStream& destination) {
    DecodePayloadAsRead(source, destination, DefaultPath(), nullptr);
}

void DecodePayloadAsRead(TStream& source, TCheckingStream& destination) {
    DecodePayloadAsRead(source, destination, DefaultPath(), &destination);
}

void DecodePayloadInPlace(std::span<const uint8_t> stream, TStream& destination,
                          FlushObserver* observer) {
    DecodePayloadInPlace(stream, destination, DefaultPath(), observer, nullptr);
}

void DecodePayloadInPlace(std::span<const uint8_t> stream, TCheckingStream& destination,
                          FlushObserver* observer) {
    DecodePayloadInPlace(stream, destination, DefaultPath(), observer, &destination);
}
