// Decodes one payload stream (see PayloadFormat.h) from `source` into
// `destination`.
//
// Takes exactly 16 + coded length bytes from the source with ReadBuffer, the
// coded data in one read. Writes the decoded bytes in order with WriteBuffer,
// in pieces of 1 MiB whenever the window fills to 2 MiB and one final piece
// below 2 MiB (none when empty). The last token is decoded whole, so up to one
// token's worth past the decoded length may be written; a decoded length of 0
// or less writes nothing. Errors of either stream propagate unchanged.
//
// Malformed data never makes the decoder read or write outside its buffers:
// a token needing bytes beyond the coded data and its slack, or a match
// reaching before the first byte produced, raises EPayloadError. A negative
// coded length raises EPayloadError and one larger than the source holds
// raises EReadError, both before anything is allocated or written.
#pragma once

#include "classlib/Streams.h"
#include "codec/PayloadError.h"

void DecodePayload(TStream& source, TStream& destination);
