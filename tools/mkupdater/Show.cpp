/*
 * Examines an updater exe and reports what it carries, as text or JSON. RunShowCommand recognises
 * the arguments, ShowUpdater opens the file, and ReadUpdater takes one UpdaterFacts through the
 * readers for identity, version, icons, payload and signature. A reader that finds something wrong
 * adds a line to Damage instead of ending the run, so one run can report several faults. The
 * report is then made from the facts alone, and the exit code from Sound(). A file that is no PE
 * image, or memory running out in the trial decode, ends in cli::Failure before a report is
 * printed.
 */
#include "tools/mkupdater/Show.h"

#include "classlib/Exceptions.h"
#include "codec/CheckingStream.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadError.h"
#include "codec/ResourceNames.h"
#include "identity/Cp932.h"
#include "identity/IdentityFields.h"
#include "tools/cli/Failure.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/RunTool.h"
#include "tools/mkupdater/JsonReport.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

namespace {

// The first resource of the type, or of the type and name when one is given; null when there is
// none. The result points into the image's own list, so it must not outlive `image`. The name is
// widened one char to one UTF-16 unit, which holds for ASCII names only.
const pe::ResourceView* FindResource(const pe::ImageView& image, uint16_t type,
                                     const std::string* name = nullptr) {
    for (const pe::ResourceView& r : image.Resources()) {
        if (r.Type != pe::ResourceKey::Number(type)) continue;
        if (!name) return &r;
        if (r.Name.IsName() && r.Name.Name == std::u16string(name->begin(), name->end()))
            return &r;
    }
    return nullptr;
}

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
    return text;
}

std::string Hex16(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", unsigned{value});
    return text;
}

// Sets facts.Identity only once the record has parsed and every field has converted to UTF-8. The
// first failure adds one line of damage and leaves it unset, so a half-read identity is never
// shown.
void ReadIdentity(const pe::ImageView& image, UpdaterFacts& facts) {
    const std::string name = IdentityResourceName;
    const pe::ResourceView* r = FindResource(image, pe::RtRcData, &name);
    if (!r) {
        facts.Damage.push_back("no IDENTITY resource: not an updater mkupdater made");
        return;
    }
    Identity record;
    try {
        record = ParseIdentity(r->Data, r->Size);
    } catch (const EIdentityError&) {
        facts.Damage.push_back("its IDENTITY resource is not an identity record of version " +
                               std::to_string(IdentityVersion) + " (" +
                               std::to_string(r->Size) + " bytes)");
        return;
    }
    MakerIdentity identity;
    for (size_t i = 0; i < IdentityFieldCount; ++i) {
        const auto text = Cp932ToUtf8(record.Fields[i]);
        if (!text) {
            facts.Damage.push_back("its identity's " + std::string(IdentityFields[i].Id) +
                                   " is not code page 932");
            return;
        }
        identity.Fields[i] = *text;
    }
    facts.Identity = identity;
}

// VersionInfo stays set even when MakersVersionBlock finds a name missing: that is damage, but
// PrintUpdater can still list the strings the block does have.
void ReadVersion(const pe::ImageView& image, UpdaterFacts& facts) {
    const pe::ResourceView* r = FindResource(image, pe::RtVersion);
    if (!r) {
        facts.Damage.push_back("no version block");
        return;
    }
    try {
        facts.VersionInfo = pe::ReadVersionBlock(r->Bytes());
    } catch (const pe::EPeError& e) {
        facts.Damage.push_back(e.what());
        return;
    }
    facts.Version = MakersVersionBlock(*facts.VersionInfo);
    if (!facts.Version)
        facts.Damage.push_back("the version block lacks CompanyName, ProductName or "
                               "FileDescription");
}

// An exe without an icon group is not damaged; it just lists no icons. When there is one, each
// image it names by id must exist as an RT_ICON resource: a group listing 1 and 2 beside image 1
// alone adds one line, for image 2.
void ReadIcons(const pe::ImageView& image, UpdaterFacts& facts) {
    const pe::ResourceView* group = FindResource(image, pe::RtGroupIcon);
    if (!group) return;
    try {
        facts.Icons = pe::ReadIconGroup(group->Bytes());
    } catch (const pe::EPeError& e) {
        facts.Damage.push_back(std::string("its icon: ") + e.what());
        return;
    }
    for (const pe::IconEntry& entry : facts.Icons)
        if (!std::any_of(image.Resources().begin(), image.Resources().end(),
                         [&](const pe::ResourceView& r) {
                             return r.Type == pe::ResourceKey::Number(pe::RtIcon) &&
                                    r.Name == pe::ResourceKey::Number(entry.Id);
                         }))
            facts.Damage.push_back("its icon group lists image " + std::to_string(entry.Id) +
                                   ", which it does not carry");
}

// What the decoder writes, hashed: the content's SHA-256 as the player's
// file will have it.
class THashingStream final : public TStream {
public:
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        // A negative count would become a huge size_t in the cast below.
        if (count <= 0) return 0;
        Hash_.Update(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count));
        Count_ += static_cast<uint64_t>(count);
        return count;
    }
    // Written only through a TCheckingStream, which answers seeks itself.
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(Count_); }
    Sha256Digest Finish() { return Hash_.Finish(); }

private:
    Sha256 Hash_;
    uint64_t Count_ = 0;
};

// Finds the payload and its check record, tests each by itself, and with `check` set decodes the
// payload to compare the two. Missing both makes the exe a stub, which is no damage; missing one
// of them is. Running out of memory is raised, not recorded, since it says nothing about the
// payload.
void ReadPayload(const pe::ImageView& image, bool check, UpdaterFacts& facts) {
    const std::string payloadName = PayloadResourceName;
    const std::string checkName = CheckResourceName(payloadName);
    const pe::ResourceView* coded = FindResource(image, pe::RtRcData, &payloadName);
    const pe::ResourceView* record = FindResource(image, pe::RtRcData, &checkName);
    if (!coded && !record) {
        facts.Stub = true;
        return;
    }
    if (!coded) facts.Damage.push_back("no payload (" + payloadName + "), though a check record");
    if (!record) facts.Damage.push_back("no check record (" + checkName + ")");
    if (record) {
        payload::CheckRecord parsed{};
        if (payload::ParseCheck(record->Data, static_cast<int64_t>(record->Size), parsed))
            facts.Check = parsed;
        else
            facts.Damage.push_back(checkName + " is not a check record");
    }
    if (!coded) return;
    facts.PayloadSize = coded->Size;
    // Guards both the copy of the header and the subtraction in the length test below, which would
    // wrap round for a smaller resource.
    if (coded->Size < size_t(payload::HeaderSize)) {
        facts.Damage.push_back("the payload is shorter than its header");
        return;
    }
    uint8_t raw[payload::HeaderSize];
    std::memcpy(raw, coded->Data, sizeof raw);
    facts.PayloadHeader = payload::ParseHeader(raw);
    const auto& h = *facts.PayloadHeader;
    // Negative lengths are tested first because the cast to uint64_t would turn them into huge
    // values. In a resource of HeaderSize + 100 bytes a CodedLength of 100 fits and 101 does not.
    // A misfit is recorded without returning, so the decoder can still be tried.
    if (h.CodedLength < 0 || h.DecodedLength < 0 ||
        uint64_t(h.CodedLength) > coded->Size - payload::HeaderSize)
        facts.Damage.push_back("the payload's header does not fit the resource (coded " +
                               std::to_string(h.CodedLength) + " bytes in " +
                               std::to_string(coded->Size) + ")");
    // With no readable check record there is nothing to compare with, so the payload is not
    // decoded and Decode is left as it was.
    if (!check || !facts.Check) return;

    // The decoder writes to `sink`, which counts and checks the bytes and passes them on to
    // `hashed`, so one pass gives length, CRC-32 and SHA-256.
    THashingStream hashed;
    TCheckingStream sink(&hashed);
    try {
        DecodePayloadInPlace({coded->Data, coded->Size}, sink);
        // Reached only when the decoder ended without an exception. A payload that differs still
        // gets its SHA-256; one the decoder refuses gets none.
        facts.Decode = sink.Matches(*facts.Check) ? PayloadDecode::Matches : PayloadDecode::Differs;
        facts.DecodedSha256 = hashed.Finish();
    } catch (const EOutOfMemory&) {
        throw EOutOfMemoryWhileChecking();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemoryWhileChecking();
    } catch (const Exception&) {
        facts.Decode = PayloadDecode::Damaged;
    }
    facts.DecodedLength = sink.Count();
    facts.DecodedCrc = sink.Crc();
    if (facts.Decode == PayloadDecode::Damaged)
        facts.Damage.push_back("the payload is damaged: the decoder refuses it after " +
                               std::to_string(sink.Count()) + " bytes");
    else if (facts.Decode == PayloadDecode::Differs)
        facts.Damage.push_back("the payload decodes to " + std::to_string(sink.Count()) +
                               " bytes with CRC-32 " + Hex32(sink.Crc()) +
                               ", its check record says " +
                               std::to_string(facts.Check->DecodedLength) + " with " +
                               Hex32(facts.Check->Crc32) + ": it would fail for every player");
}

// Enough of a file's start to hold the DOS header and, in any image a linker
// writes, the PE signature.
constexpr size_t HeadSize = 4096;

// Splits what it finds in two: an unreadable or failing signature is damage, while a self-signed,
// expired or soon expiring certificate is a warning. A self-signed one can add a second warning
// about its dates, but expired and expiring soon exclude each other.
void ReadSigner(const pe::ImageView& image, UpdaterFacts& facts) {
    try {
        facts.Signature = ReadSignature(image);
    } catch (const ESignatureUnreadable& e) {
        facts.Damage.push_back(std::string("its signature: ") + e.what());
        return;
    }
    const SignatureFacts& s = *facts.Signature;
    if (!s.Verifies()) facts.Damage.push_back("its signature does not verify: " + s.Problem);
    if (s.SelfSigned)
        facts.Warnings.push_back("it is signed with a self-signed certificate (" + s.Subject +
                                 "): Windows names no publisher for it");
    if (s.Expired())
        facts.Warnings.push_back("its certificate expired on " + s.NotAfter +
                                 (s.Timestamped ? ", after the signature's timestamp"
                                                : ", and no timestamp says it was signed before"));
    else if (s.ExpiresSoon())
        facts.Warnings.push_back("its certificate expires within " +
                                 std::to_string(SignatureFacts::SoonDays) + " days, on " +
                                 s.NotAfter);
}

} // namespace

// With `check` it also decodes the payload, hashes the file and reads the signature; without it
// those facts stay unset. ReadPayload has to run before the limit is worked out, which needs
// PayloadSize.
UpdaterFacts ReadUpdater(const uint8_t* file, size_t size, bool check) {
    UpdaterFacts facts;
    facts.FileSize = size;
    const pe::ImageView image(file, size);
    facts.Signed = image.Signed();
    ReadIdentity(image, facts);
    ReadVersion(image, facts);
    ReadIcons(image, facts);
    ReadPayload(image, check, facts);
    if (check) facts.FileSha256 = Sha256Of(file, size);
    if (check && facts.Signed) ReadSigner(image, facts);
    facts.ImageSize = image.SizeOfImage();
    // What the image takes without its payload; the limit is what MaxUpdaterImage leaves after
    // that. An image of 30 MiB with a 20 MiB payload has a rest of 10 MiB, so a payload may grow
    // to the maximum less 10 MiB. The min keeps a payload size above the image's from wrapping the
    // subtraction, and a rest at or over the maximum gives a limit of 0.
    const uint64_t rest = facts.ImageSize - std::min(facts.ImageSize, facts.PayloadSize.value_or(0));
    facts.PayloadLimit = rest < MaxUpdaterImage ? MaxUpdaterImage - rest : 0;
    if (facts.ImageSize > MaxUpdaterImage)
        facts.Damage.push_back("its image is " + std::to_string(facts.ImageSize) +
                               " bytes in memory, more than the " +
                               std::to_string(MaxUpdaterImage) +
                               " an updater may have to start on 32-bit Windows Vista");
    return facts;
}

const char* Verdict(const UpdaterFacts& f) {
    if (!f.Sound()) return "DAMAGED";
    return f.Stub ? "a stub: it carries no payload, only the names and texts mkupdater replaces; "
                    "mkupdater makes updaters from it"
                  : "a sound updater";
}

// Prints from the facts alone, reading nothing more from the exe. A part that could not be read
// gets a line such as "version: none readable" rather than being left out, while the digests and
// signature details appear only when they were worked out.
void PrintUpdater(const UpdaterFacts& f, const std::string& name, std::FILE* out) {
    std::fprintf(out, "file: %s (%" PRIu64 " bytes)\n", name.c_str(), f.FileSize);
    if (f.FileSha256) std::fprintf(out, "SHA-256: %s\n", Sha256Hex(*f.FileSha256).c_str());
    if (f.Identity) {
        // The precision in %.4s, here and below, stops the print at four characters, so the
        // signature needs no terminator.
        std::fprintf(out, "identity: %.4s version %u\n",
                     payload::SignatureText(IdentitySignature).data(), unsigned{IdentityVersion});
        for (size_t i = 0; i < IdentityFieldCount; ++i)
            std::fprintf(out, "  %.*s: %s\n", static_cast<int>(IdentityFields[i].Id.size()),
                         IdentityFields[i].Id.data(), f.Identity->Fields[i].c_str());
    } else {
        std::fprintf(out, "identity: none readable\n");
    }
    if (f.VersionInfo) {
        const auto& v = *f.VersionInfo;
        std::fprintf(out, "version: %s (product %s), language %s, code page %u\n",
                     VersionText(v.FileVersion).c_str(), VersionText(v.ProductVersion).c_str(),
                     Hex16(v.Language).c_str(), unsigned{v.CodePage});
        for (const auto& [key, value] : v.Strings)
            std::fprintf(out, "  %s: %s\n", key.c_str(), value.c_str());
    } else {
        std::fprintf(out, "version: none readable\n");
    }
    std::string icons;
    for (const pe::IconEntry& e : f.Icons)
        icons += (icons.empty() ? "" : ", ") + std::to_string(e.Width) + "x" +
                 std::to_string(e.Height) + " " + std::to_string(e.BitCount) + "-bit";
    std::fprintf(out, "icons: %s\n", icons.empty() ? "none" : icons.c_str());
    if (f.PayloadSize) {
        std::fprintf(out, "payload: %" PRIu64 " bytes", *f.PayloadSize);
        if (f.PayloadHeader)
            std::fprintf(out, ", %.4s, %d coded bytes for %d", f.PayloadHeader->Signature,
                         f.PayloadHeader->CodedLength, f.PayloadHeader->DecodedLength);
        std::fputc('\n', out);
    } else {
        std::fprintf(out, "payload: none\n");
    }
    std::fprintf(out, "payload limit: %" PRIu64 " bytes (the image: %" PRIu64 " bytes in memory)\n",
                 f.PayloadLimit, f.ImageSize);
    if (f.Check)
        std::fprintf(out, "check record: %.4s, %u bytes, CRC-32 %s\n",
                     payload::SignatureText(payload::CheckSignature).data(),
                     unsigned{f.Check->DecodedLength}, Hex32(f.Check->Crc32).c_str());
    else
        std::fprintf(out, "check record: none\n");
    // Decode is NotTried for a stub as well as for a run without `check` or without a check
    // record, so Stub picks the wording.
    switch (f.Decode) {
    case PayloadDecode::NotTried:
        std::fprintf(out, f.Stub ? "decodes: nothing to decode\n" : "decodes: not tried\n");
        break;
    case PayloadDecode::Matches:
        std::fprintf(out, "decodes: yes, to %" PRIu64 " bytes with CRC-32 %s, as its record says\n",
                     f.DecodedLength, Hex32(f.DecodedCrc).c_str());
        break;
    case PayloadDecode::Differs:
        std::fprintf(out, "decodes: NO, to %" PRIu64 " bytes with CRC-32 %s\n", f.DecodedLength,
                     Hex32(f.DecodedCrc).c_str());
        break;
    case PayloadDecode::Damaged:
        std::fprintf(out, "decodes: NO, the decoder refuses it\n");
        break;
    }
    std::fprintf(out, "signed: %s\n", f.Signed ? "yes" : "no");
    if (f.Signature) {
        const SignatureFacts& s = *f.Signature;
        std::fprintf(out, "  signer: %s\n", s.Subject.c_str());
        std::fprintf(out, "  issuer: %s%s\n", s.Issuer.c_str(), s.SelfSigned ? " (self-signed)" : "");
        std::fprintf(out, "  valid: from %s to %s\n", s.NotBefore.c_str(), s.NotAfter.c_str());
        std::fprintf(out, "  timestamp: %s\n", s.Timestamped ? s.TimestampTime.c_str() : "none");
        if (s.Verifies())
            std::fprintf(out, "  verifies: yes, the signature holds for the exe's bytes\n");
        else
            std::fprintf(out, "  verifies: NO, %s\n", s.Problem.c_str());
    }
    if (f.DecodedSha256)
        std::fprintf(out, "content SHA-256: %s\n", Sha256Hex(*f.DecodedSha256).c_str());
    std::fprintf(out, "verdict: %s\n", Verdict(f));
}

// Returns 0 for a sound updater and 1 for any other. The report is printed in both cases; warnings
// and damage then go to stderr, each with the tool's and the file's name.
int ShowUpdater(const std::string& exe, bool json) {
    cli::InputFile input(exe, true);
    UpdaterFacts facts;
    try {
        // Refused from its first bytes, before a byte more is mapped or read.
        if (const auto head = input.Head(HeadSize))
            pe::CheckImageStart(head->data(), head->size(), *input.KnownSize());
        // A PE32 image is less than 4 GiB; what a 32-bit tool cannot map it
        // reads.
        const cli::InputFile::View view = input.Contents(uint64_t{4} << 30);
        facts = ReadUpdater(view.Data, view.Size);
    } catch (const pe::EPeError& e) {
        throw cli::Failure{input.Name(), std::string("not a Windows program: ") + e.what()};
    } catch (const EOutOfMemoryWhileChecking& e) {
        throw cli::Failure{input.Name(), e.what()};
    }
    if (json) {
        WriteReport(ShowReport(facts, input.Name()), stdout);
    } else {
        PrintUpdater(facts, input.Name(), stdout);
        // Sent out before the lines on stderr, so the two keep their order when both go to one
        // terminal or file.
        std::fflush(stdout);
    }
    for (const std::string& warning : facts.Warnings)
        std::fprintf(stderr, "%s: warning: %s: %s\n", cli::ProgramName.c_str(),
                     input.Name().c_str(), warning.c_str());
    for (const std::string& reason : facts.Damage)
        std::fprintf(stderr, "%s: %s: %s\n", cli::ProgramName.c_str(), input.Name().c_str(),
                     reason.c_str());
    return facts.Sound() ? 0 : 1;
}

// No value means the arguments are not a --show command, and the caller can read them otherwise.
// They are one when --show comes first, or second after --json.
std::optional<int> RunShowCommand(const std::vector<std::string>& args) {
    const bool show = !args.empty() && args[0] == "--show";
    const bool jsonFirst = args.size() > 1 && args[0] == "--json" && args[1] == "--show";
    if (!show && !jsonFirst) return std::nullopt;
    std::vector<std::string> rest;
    bool json = false;
    // Takes out the first --json wherever it stands: "--show a.exe --json" leaves --show and
    // a.exe, so rest[1] is the exe. A second one stays in, so "--show a.exe --json --json" leaves
    // three and is refused.
    for (const std::string& arg : args)
        if (arg == "--json" && !json)
            json = true;
        else
            rest.push_back(arg);
    if (rest.size() != 2) throw cli::UsageError{"--show takes one EXE and nothing else"};
    return ShowUpdater(rest[1], json);
}
