// What an updater carries, read from its file without running it: the
// reader behind `mkupdater --show EXE`, which a maker runs to check a release,
// and the source of a project read back from an updater. Any file may be
// handed in, so nothing found in it is trusted; what is wrong with it is
// collected, not raised, so that everything readable is still reported.
#pragma once

#include "codec/PayloadCheck.h"
#include "tools/mkupdater/MakerIdentity.h"
#include "tools/mkupdater/Sha256.h"
#include "tools/mkupdater/SignatureReader.h"
#include "tools/mkupdater/UpdaterImage.h"
#include "tools/pe/PeImage.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Whether the payload decodes to what its check record says.
enum class PayloadDecode {
    NotTried,  // not asked for, or no payload and record to compare
    Matches,   // the decoded bytes have the record's length and CRC-32
    Differs,   // decoded, but to other bytes
    Damaged,   // the decoder refused it
};

struct UpdaterFacts {
    uint64_t FileSize = 0;
    std::optional<Sha256Digest> FileSha256; // when checked
    // The identity record, its texts decoded from code page 932 to UTF-8
    // (banner line 1 with the product title in it, as the window shows it).
    std::optional<MakerIdentity> Identity;
    // The whole version block, and the values of it a maker sets.
    std::optional<pe::VersionInfo> VersionInfo;
    std::optional<VersionBlock> Version;
    // The entries of the program's icon (the first icon group).
    std::vector<pe::IconEntry> Icons;
    // The payload resource's size, and its header's lengths.
    std::optional<uint64_t> PayloadSize;
    std::optional<payload::PayloadHeader> PayloadHeader;
    std::optional<payload::CheckRecord> Check;
    PayloadDecode Decode = PayloadDecode::NotTried;
    uint64_t DecodedLength = 0; // what the decode gave, when tried
    uint32_t DecodedCrc = 0;
    std::optional<Sha256Digest> DecodedSha256; // of what it gave, when it ran to the end
    // Neither payload nor check record: the stub, from which mkupdater
    // makes updaters; sound when nothing else is wrong with it.
    bool Stub = false;
    bool Signed = false;
    // Who signed it, when checked and readable.
    std::optional<SignatureFacts> Signature;
    // The image's size in memory, and the largest payload it can carry in
    // place of the one it has (MaxUpdaterImage).
    uint64_t ImageSize = 0;
    uint64_t PayloadLimit = 0;
    // Every reason the file is not a sound updater; empty for a sound one.
    std::vector<std::string> Damage;
    // What a maker should know though the file is sound: a self-signed
    // certificate, one that expires soon.
    std::vector<std::string> Warnings;

    bool Sound() const { return Damage.empty(); }
};

// Memory ran out while the payload was decoded: no verdict on the file.
class EOutOfMemoryWhileChecking : public std::runtime_error {
public:
    EOutOfMemoryWhileChecking() : std::runtime_error("out of memory while checking the payload") {}
};

// Reads the `size` bytes at `file` where they lie (a mapping): nothing of
// the file is copied but the small resources. With `check`, the payload is
// also decoded where it lies (in memory the size of the decoder's window,
// not of the content) and compared with its check record, and the file's
// and the decoded content's SHA-256 are taken. Raises pe::EPeError for a
// file that is not a PE32 image, from its first bytes, and
// EOutOfMemoryWhileChecking.
UpdaterFacts ReadUpdater(const uint8_t* file, size_t size, bool check = true);
inline UpdaterFacts ReadUpdater(const std::vector<uint8_t>& file, bool check = true) {
    return ReadUpdater(file.data(), file.size(), check);
}

// The last line of --show: "a sound updater", "a stub: …" or "DAMAGED".
const char* Verdict(const UpdaterFacts& facts);

// The facts as `mkupdater --show` prints them: "name: value" lines, the
// identity's and the version block's fields indented below their heading.
void PrintUpdater(const UpdaterFacts& facts, const std::string& name, std::FILE* out);

// mkupdater --show EXE: prints what EXE carries, read through a mapping
// (with `json`, as one JSON object); 0 for a sound updater or stub, 1 for a
// damaged or unreadable file (the reasons on stderr) and when memory runs
// out.
int ShowUpdater(const std::string& exe, bool json = false);

// The command line `--show [--json] EXE`, --json before or after the rest:
// runs it. nullopt for a command line that does not start --show (or
// --json --show).
std::optional<int> RunShowCommand(const std::vector<std::string>& args);
