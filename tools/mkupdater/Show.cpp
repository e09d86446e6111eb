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

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace {

const pe::Resource* FindResource(const pe::Image& image, uint16_t type,
                                 const std::string* name = nullptr) {
    for (const pe::Resource& r : image.Resources()) {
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

std::string Version(const std::array<uint16_t, 4>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

void ReadIdentity(const pe::Image& image, UpdaterFacts& facts) {
    const std::string name = IdentityResourceName;
    const pe::Resource* r = FindResource(image, pe::RtRcData, &name);
    if (!r) {
        facts.Damage.push_back("no IDENTITY resource: not an updater mkupdater made");
        return;
    }
    Identity record;
    try {
        record = ParseIdentity(r->Data.data(), r->Data.size());
    } catch (const EIdentityError&) {
        facts.Damage.push_back("its IDENTITY resource is not an identity record of version " +
                               std::to_string(IdentityVersion) + " (" +
                               std::to_string(r->Data.size()) + " bytes)");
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

void ReadVersion(const pe::Image& image, UpdaterFacts& facts) {
    const pe::Resource* r = FindResource(image, pe::RtVersion);
    if (!r) {
        facts.Damage.push_back("no version block");
        return;
    }
    try {
        facts.VersionInfo = pe::ReadVersionBlock(r->Data);
    } catch (const pe::EPeError& e) {
        facts.Damage.push_back(e.what());
        return;
    }
    facts.Version = MakersVersionBlock(*facts.VersionInfo);
    if (!facts.Version)
        facts.Damage.push_back("the version block lacks CompanyName, ProductName or "
                               "FileDescription");
}

void ReadIcons(const pe::Image& image, UpdaterFacts& facts) {
    const pe::Resource* group = FindResource(image, pe::RtGroupIcon);
    if (!group) return;
    try {
        facts.Icons = pe::ReadIconGroup(group->Data);
    } catch (const pe::EPeError& e) {
        facts.Damage.push_back(std::string("its icon: ") + e.what());
        return;
    }
    for (const pe::IconEntry& entry : facts.Icons)
        if (!std::any_of(image.Resources().begin(), image.Resources().end(),
                         [&](const pe::Resource& r) {
                             return r.Type == pe::ResourceKey::Number(pe::RtIcon) &&
                                    r.Name == pe::ResourceKey::Number(entry.Id);
                         }))
            facts.Damage.push_back("its icon group lists image " + std::to_string(entry.Id) +
                                   ", which it does not carry");
}

void ReadPayload(const pe::Image& image, bool decode, UpdaterFacts& facts) {
    const std::string payloadName = PayloadResourceName;
    const std::string checkName = CheckResourceName(payloadName);
    const pe::Resource* coded = FindResource(image, pe::RtRcData, &payloadName);
    const pe::Resource* check = FindResource(image, pe::RtRcData, &checkName);
    if (!coded) facts.Damage.push_back("no payload (" + payloadName + "): the stub, not an updater");
    if (!check) facts.Damage.push_back("no check record (" + checkName + ")");
    if (check) {
        payload::CheckRecord record{};
        if (payload::ParseCheck(check->Data.data(), static_cast<int64_t>(check->Data.size()),
                                record))
            facts.Check = record;
        else
            facts.Damage.push_back(checkName + " is not a check record");
    }
    if (!coded) return;
    facts.PayloadSize = coded->Data.size();
    if (coded->Data.size() < size_t(payload::HeaderSize)) {
        facts.Damage.push_back("the payload is shorter than its header");
        return;
    }
    uint8_t raw[payload::HeaderSize];
    std::memcpy(raw, coded->Data.data(), sizeof raw);
    facts.PayloadHeader = payload::ParseHeader(raw);
    const auto& h = *facts.PayloadHeader;
    if (h.CodedLength < 0 || h.DecodedLength < 0 ||
        uint64_t(h.CodedLength) > coded->Data.size() - payload::HeaderSize)
        facts.Damage.push_back("the payload's header does not fit the resource (coded " +
                               std::to_string(h.CodedLength) + " bytes in " +
                               std::to_string(coded->Data.size()) + ")");
    if (!decode || !facts.Check) return;

    TCheckingStream sink(nullptr);
    TViewStream source(coded->Data.data(), static_cast<int64_t>(coded->Data.size()));
    try {
        DecodePayload(source, sink);
        facts.Decode = sink.Matches(*facts.Check) ? PayloadDecode::Matches : PayloadDecode::Differs;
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

} // namespace

UpdaterFacts ReadUpdater(const std::vector<uint8_t>& file, bool decode) {
    UpdaterFacts facts;
    facts.FileSize = file.size();
    const pe::Image image(file);
    facts.Signed = image.Signed();
    ReadIdentity(image, facts);
    ReadVersion(image, facts);
    ReadIcons(image, facts);
    ReadPayload(image, decode, facts);
    facts.ImageSize = image.SizeOfImage();
    const uint64_t rest = facts.ImageSize - std::min(facts.ImageSize, facts.PayloadSize.value_or(0));
    facts.PayloadLimit = rest < MaxUpdaterImage ? MaxUpdaterImage - rest : 0;
    if (facts.ImageSize > MaxUpdaterImage)
        facts.Damage.push_back("its image is " + std::to_string(facts.ImageSize) +
                               " bytes in memory, more than the " +
                               std::to_string(MaxUpdaterImage) +
                               " an updater may have to start on 32-bit Windows Vista");
    return facts;
}

void PrintUpdater(const UpdaterFacts& f, const std::string& name, std::FILE* out) {
    std::fprintf(out, "file: %s (%" PRIu64 " bytes)\n", name.c_str(), f.FileSize);
    if (f.Identity) {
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
                     Version(v.FileVersion).c_str(), Version(v.ProductVersion).c_str(),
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
    switch (f.Decode) {
    case PayloadDecode::NotTried:
        std::fprintf(out, "decodes: not tried\n");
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
    std::fprintf(out, "verdict: %s\n", f.Sound() ? "a sound updater" : "DAMAGED");
}

int ShowUpdater(const std::string& exe) {
    cli::InputFile input(exe, true);
    const std::vector<uint8_t>& bytes = input.Bytes(uint64_t{4} << 30);
    UpdaterFacts facts;
    try {
        facts = ReadUpdater(bytes);
    } catch (const pe::EPeError& e) {
        throw cli::Failure{input.Name(), std::string("not a Windows program: ") + e.what()};
    }
    PrintUpdater(facts, input.Name(), stdout);
    std::fflush(stdout);
    for (const std::string& reason : facts.Damage)
        std::fprintf(stderr, "%s: %s: %s\n", cli::ProgramName.c_str(), input.Name().c_str(),
                     reason.c_str());
    return facts.Sound() ? 0 : 1;
}
