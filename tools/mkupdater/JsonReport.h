// What `--json` writes on standard output: one JSON object for the updater
// --show read, or for the one a make just wrote (its summary). One schema for
// both, its fields and its version documented in docs/maker.md, so that a
// CI job can check a release without reading the prose.
#pragma once

#include "tools/mkupdater/Sha256.h"
#include "tools/mkupdater/Show.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Raised by a change that would break a reader of the old: a field renamed,
// removed or of another type. A field added keeps it.
inline constexpr int ReportSchemaVersion = 1;

// What a make was given, beside what the exe it wrote carries.
struct MadeFrom {
    std::string Content; // as the summary names it
    uint64_t ContentSize = 0;
    Sha256Digest ContentSha256{};
    std::string SignedWith; // the certificate; empty: not signed
};

// The object for --show of `name`: "report": "show".
std::string ShowReport(const UpdaterFacts& facts, const std::string& name);

// The object for the summary of a make: "report": "made", `facts` read from
// the written exe `name`, and what it was made from.
std::string MadeReport(const UpdaterFacts& facts, const std::string& name, const MadeFrom& from);

// The summary of a make with --json: `image`, the exe written as `name`,
// read back (its payload decoded and checked) into MadeReport, written to
// `out`.
void WriteMadeReport(const std::vector<uint8_t>& image, const std::string& name,
                     const MadeFrom& from, std::FILE* out);

// Writes `report` and a line break to `out`, and flushes it.
void WriteReport(const std::string& report, std::FILE* out);
