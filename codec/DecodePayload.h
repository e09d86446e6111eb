// Decodes one payload stream (see PayloadFormat.h) into `destination`, from a
// source stream or from the stream's bytes where they lie.
//
// Writes the decoded bytes in order with WriteBuffer, in pieces of 1 MiB
// whenever the window fills to 2 MiB and one final piece below 2 MiB (none
// when empty). The last token is decoded whole, so up to one token's worth
// past the decoded length may be written; a decoded length of 0 or less
// writes nothing. Errors of either stream propagate unchanged.
//
// The coded data is decoded as if InputSlack zero bytes followed it, without
// any read past its end. Malformed data never makes the decoder read or
// write outside its buffers: a token needing bytes beyond the coded data and
// its slack, or a match reaching before the first byte produced, raises
// EPayloadError. A negative coded length raises EPayloadError and one larger
// than the source holds raises EReadError, both before anything is allocated
// or written.
#pragma once

#include "classlib/Streams.h"
#include "codec/PayloadError.h"

#include <cstdint>
#include <span>

namespace payload {

// Told after each 1 MiB piece the decoder writes, on the decoding thread,
// while the decode waits: the hook for a caller that has other work to keep
// up with during a long decode. An error it raises ends the decode and
// propagates.
class FlushObserver {
public:
    virtual void Flushed() = 0;

protected:
    ~FlushObserver() = default;
};

} // namespace payload

class TCheckingStream;

// Takes exactly 16 + coded length bytes from the source with ReadBuffer, the
// coded data in one read into a buffer of the decoder's own.
void DecodePayload(TStream& source, TStream& destination);
// The same into a checking stream, which then takes the CRC of the bytes as
// the decoder makes them, while they are still in cache, instead of over each
// 1 MiB piece as it is written. Count, Crc and what reaches the stream's own
// destination are as through the overload above.
void DecodePayload(TStream& source, TCheckingStream& destination);

// Reads the payload stream at the start of `stream` in place: no copy of the
// coded data is made, and nothing past its 16 + coded length bytes is read.
// A span shorter than that raises EReadError before anything is written.
void DecodePayloadInPlace(std::span<const uint8_t> stream, TStream& destination,
                          payload::FlushObserver* observer = nullptr);

// Reads the coded data from the source as the decode goes, 1 MiB at a time,
// for a source that is read once, such as a pipe, and may be of any size: the
// decode holds its window and that one piece, never the whole stream. Takes
// exactly 16 + coded length bytes with ReadBuffer. A source that ends early
// raises EReadError when the decode comes to its end, after the pieces
// decoded before it were written.
void DecodePayloadAsRead(TStream& source, TStream& destination);
// The same into a checking stream, its CRC taken as the bytes are made.
void DecodePayloadAsRead(TStream& source, TCheckingStream& destination);
// In place into a checking stream, its CRC taken as the bytes are made.
void DecodePayloadInPlace(std::span<const uint8_t> stream, TCheckingStream& destination,
                          payload::FlushObserver* observer = nullptr);
