// The payload stream format, shared by the decoder and the packer.
// docs/payload-format.md describes it in prose.
//
// A stream is a 16-byte header followed by coded data: groups of one flag byte
// (bits most significant first; 0 = literal byte, 1 = coded token) and up to
// eight token bodies. A coded token is told by its first byte B0:
//
//   0xxxxx11   literal run   (B0 >> 2) + 9 bytes follow          length 9..40
//   0xxxxxyy   short match   dist (B0 >> 2) + 1      (1..32)     length (B0 & 3) + 2  (2..4)
//   10xxxxxx B1  near match  dist ((B0&0x3F)<<4) + (B1>>4) + 1 (1..1024),
//                            length (B1&15) + 3 (3..18)
//   11xxxxxx B1 B2 far match dist (((B0<<8)+B1) & 0x3FFF) + 1 (1..16384),
//                            length by B2: FF 4096, FE 1024, FD 256, else B2 + 3 (3..255)
//
// Matches copy byte by byte in increasing order, so a distance below the
// length repeats the last `distance` bytes.
#pragma once

#include <cstdint>

namespace payload {

inline constexpr int32_t HeaderSize = 16;
// Bytes allocated behind the coded data. A well-formed stream reads at most
// the one unused flag byte there; they are zero.
inline constexpr int32_t InputSlack = 256;

// The decoder's output window and its flush rule: when the fill reaches
// FlushThreshold, the first FlushPiece bytes are written and the rest moved
// down, so at least 1 MiB of history always stays behind the fill.
inline constexpr int32_t WindowSize = 0x300000;
inline constexpr int32_t FlushThreshold = 0x200000;
inline constexpr int32_t FlushPiece = 0x100000;

inline constexpr int32_t MaxDistance = 16384;
inline constexpr int32_t MaxTokenLength = 4096;

inline constexpr int32_t ShortMaxDistance = 32;
inline constexpr int32_t ShortMinLength = 2;
inline constexpr int32_t ShortMaxLength = 4;
inline constexpr int32_t NearMaxDistance = 1024;
inline constexpr int32_t NearMinLength = 3;
inline constexpr int32_t NearMaxLength = 18;
inline constexpr int32_t FarMinLength = 3;
inline constexpr int32_t FarMaxPlainLength = 255; // B2 = length - 3, up to 0xFC
inline constexpr uint8_t FarLength256 = 0xFD;
inline constexpr uint8_t FarLength1024 = 0xFE;
inline constexpr uint8_t FarLength4096 = 0xFF;

// A far match's length from its B2: the three special codes, otherwise B2 + 3.
constexpr int32_t FarMatchLength(uint32_t b2) {
    switch (b2) {
    case FarLength4096:
        return 4096;
    case FarLength1024:
        return 1024;
    case FarLength256:
        return 256;
    default:
        return static_cast<int32_t>(b2) + FarMinLength;
    }
}

inline constexpr int32_t RunMinLength = 9;
inline constexpr int32_t RunMaxLength = 40;

// The decoder ignores the signature; the packer writes this one.
inline constexpr uint8_t PackerSignature[4] = {'Z', 'Q', 'P', '1'};

struct PayloadHeader {
    uint8_t Signature[4];
    int32_t CodedLength;   // bytes of coded data after the header, flag bytes included
    int32_t DecodedLength; // bytes the decode must produce
    uint32_t Reserved;     // written as 0, never examined
};

inline uint32_t LoadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline PayloadHeader ParseHeader(const uint8_t (&raw)[HeaderSize]) {
    PayloadHeader h{};
    for (int i = 0; i < 4; ++i)
        h.Signature[i] = raw[i];
    h.CodedLength = static_cast<int32_t>(LoadLE32(raw + 4));
    h.DecodedLength = static_cast<int32_t>(LoadLE32(raw + 8));
    h.Reserved = LoadLE32(raw + 12);
    return h;
}

inline void SerializeHeader(const PayloadHeader& h, uint8_t (&raw)[HeaderSize]) {
    for (int i = 0; i < 4; ++i)
        raw[i] = h.Signature[i];
    StoreLE32(raw + 4, static_cast<uint32_t>(h.CodedLength));
    StoreLE32(raw + 8, static_cast<uint32_t>(h.DecodedLength));
    StoreLE32(raw + 12, h.Reserved);
}

} // namespace payload
