// The extraction's payload cases, shared by the GoogleTest program over the
// win32 preset's libraries (tests/win32/extract_payload_test.cpp) and the
// plain program over the codec as the stub builds it
// (tests/ships/extract_tables_test.cpp). Each names a resource of
// tests/win32/extract_payload_test.rc, which both programs carry.
#pragma once

#include "classlib/AnsiString.h"
#include "classlib/Texts.h"

#include <string>

namespace extractcases {

struct PayloadCase {
    const char* resource;
    const char* plain;        // what the target must hold afterwards; null: refused
    std::string errorMessage; // when refused
};

inline const PayloadCase PayloadCases[] = {
    {"GOOD", "GOOD_PLAIN", ""},                 // verified, over 2 MiB, written in pieces
    {"SAMPLE", "SAMPLE_PLAIN", ""},             // the real packer's output, verified
    {"SMALL", "SMALL_PLAIN", ""},               // no check record: nothing verified
    {"FLIPPED_UNCHECKED", "FLIPPED_PLAIN", ""}, // damaged, and nothing says so
    {"EMPTY", nullptr, ""},                     // checked empty payload: an empty file
    {"FLIPPED", nullptr, Texts::PayloadVerifyFailed},
    {"SHORT_RECORD", nullptr, Texts::PayloadVerifyFailed},
    {"WRONG_SIGNATURE", nullptr, Texts::PayloadVerifyFailed},
    {"WRONG_LENGTH", nullptr, Texts::PayloadVerifyFailed},
    {"BROKEN", nullptr, Texts::PayloadDamaged},
    {"TRUNCATED", nullptr, Texts::ReadError},
    {"MISSING", nullptr, Format(Texts::ResourceNotFound, "MISSING")},
};

} // namespace extractcases
