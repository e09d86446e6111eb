// Writes an RCDATA payload of the program's own module into a file.
#pragma once

#include "classlib/AnsiString.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadError.h"

#include <string>

// Decodes the RCDATA resource `resourceName` (one payload stream) into
// `targetPath` and returns true; every failure raises, and none of them
// changes the target:
//
// - EResNotFound(resourceName) when the resource is missing; nothing else is
//   looked at.
// - EFCreateError(targetPath, as passed: CreateError in WideText.h) when the
//   target could not be created or overwritten (see TFileReplacement),
//   raised before decoding.
// - EPayloadError(Texts::PayloadVerifyFailed) when the module also holds a
//   check record "<resourceName>_CHK" (PayloadCheck.h) and the bytes written
//   differ from it in count or CRC-32, or the record is malformed. Without
//   a record nothing is verified.
// - any error of the decode itself (EPayloadError, EReadError, EOutOfMemory,
//   EWriteError).
//
// The decode goes to a new file beside the target, which replaces the target
// only once it is complete, verified and on disk, and is deleted otherwise:
// by the system when the process is killed, and by the next extraction into
// that directory for the moment just before the replace (TFileReplacement).
//
// The payload is decoded where it lies in the module's image, without a copy
// (DecodePayloadInPlace); `observer`, when given, hears of each 1 MiB piece
// written, and is also told every 20 ms while the new file is put on disk,
// which happens in steps of 16 MiB as it grows and once at its end.
bool ExtractPayload(const AnsiString& resourceName, const std::wstring& targetPath,
                    payload::FlushObserver* observer = nullptr);
