// The names of the RCDATA resources an updater carries, for everything that
// reads or writes them: the updater itself, the maker's tools and the tests.
// Names are upper case, as the loader upper-cases the name it looks for.
#pragma once

#include <string>

// The payload (docs/payload-format.md), written into the stub by mkupdater.
inline constexpr char PayloadResourceName[] = "SCR2";
// The identity record (identity/IdentityRecord.h): the stub's default one,
// replaced by mkupdater with the maker's.
inline constexpr char IdentityResourceName[] = "IDENTITY";

// A payload's check record (PayloadCheck.h) is named after the payload, so
// that every payload resource can carry its own.
inline std::string CheckResourceName(const std::string& payloadResourceName) {
    return payloadResourceName + "_CHK";
}
