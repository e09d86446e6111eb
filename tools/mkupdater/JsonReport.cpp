#include "tools/mkupdater/JsonReport.h"

#include "codec/PayloadCheck.h"
#include "identity/IdentityFields.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

std::string Crc(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

const char* Decodes(const UpdaterFacts& f) {
    switch (f.Decode) {
    case PayloadDecode::Matches: return "yes";
    case PayloadDecode::Differs: return "differs";
    case PayloadDecode::Damaged: return "refused";
    case PayloadDecode::NotTried: break;
    }
    return f.Stub ? "nothing to decode" : "not tried";
}

const char* VerdictKey(const UpdaterFacts& f) {
    if (!f.Sound()) return "damaged";
    return f.Stub ? "stub" : "sound";
}

Json Facts(const UpdaterFacts& f, const char* report, const std::string& name) {
    Json j;
    j["schema"] = ReportSchemaVersion;
    j["report"] = report;
    j["exe"] = {{"name", name},
                {"size", f.FileSize},
                {"sha256", f.FileSha256 ? Json(Sha256Hex(*f.FileSha256)) : Json(nullptr)}};
    j["content"] = nullptr;
    if (f.Identity) {
        Json fields = Json::object();
        for (size_t i = 0; i < IdentityFieldCount; ++i)
            fields[std::string(IdentityFields[i].Id)] = f.Identity->Fields[i];
        j["identity"] = fields;
    } else {
        j["identity"] = nullptr;
    }
    if (f.VersionInfo) {
        const auto& v = *f.VersionInfo;
        Json strings = Json::object();
        for (const auto& [key, value] : v.Strings)
            strings[key] = value;
        j["versionBlock"] = {{"fileVersion", VersionText(v.FileVersion)},
                             {"productVersion", VersionText(v.ProductVersion)},
                             {"language", v.Language},
                             {"codePage", v.CodePage},
                             {"strings", strings}};
    } else {
        j["versionBlock"] = nullptr;
    }
    Json icons = Json::array();
    for (const pe::IconEntry& e : f.Icons)
        icons.push_back({{"width", e.Width}, {"height", e.Height}, {"bitCount", e.BitCount}});
    j["icons"] = icons;
    if (f.PayloadSize) {
        Json payload = {{"size", *f.PayloadSize}};
        if (f.PayloadHeader) {
            payload["format"] =
                std::string(reinterpret_cast<const char*>(f.PayloadHeader->Signature), 4);
            payload["codedLength"] = f.PayloadHeader->CodedLength;
            payload["decodedLength"] = f.PayloadHeader->DecodedLength;
        }
        j["payload"] = payload;
    } else {
        j["payload"] = nullptr;
    }
    j["payloadLimit"] = f.PayloadLimit;
    j["imageSize"] = f.ImageSize;
    j["checkRecord"] = f.Check ? Json{{"decodedLength", f.Check->DecodedLength},
                                      {"crc32", Crc(f.Check->Crc32)}}
                               : Json(nullptr);
    j["decodes"] = Decodes(f);
    // What the payload decodes to, as the player's file would be.
    if (f.Decode == PayloadDecode::Matches || f.Decode == PayloadDecode::Differs)
        j["content"] = {{"size", f.DecodedLength},
                        {"crc32", Crc(f.DecodedCrc)},
                        {"sha256", f.DecodedSha256 ? Json(Sha256Hex(*f.DecodedSha256))
                                                   : Json(nullptr)}};
    j["signature"] = {{"signed", f.Signed}};
    if (f.Signature) {
        const SignatureFacts& s = *f.Signature;
        Json& signature = j["signature"];
        signature["subject"] = s.Subject;
        signature["issuer"] = s.Issuer;
        signature["notBefore"] = s.NotBefore;
        signature["notAfter"] = s.NotAfter;
        signature["selfSigned"] = s.SelfSigned;
        signature["expiresSoon"] = s.ExpiresSoon();
        signature["expired"] = s.Expired();
        signature["timestamp"] = s.Timestamped ? Json(s.TimestampTime) : Json(nullptr);
        signature["verifies"] = s.Verifies();
        signature["problem"] = s.Verifies() ? Json(nullptr) : Json(s.Problem);
    }
    j["verdict"] = VerdictKey(f);
    j["damage"] = f.Damage;
    j["warnings"] = f.Warnings;
    return j;
}

std::string Text(const Json& j) {
    // Every text is UTF-8 by the time it is here; a byte that is not would
    // come from a file read, and is shown as U+FFFD rather than refused.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string ShowReport(const UpdaterFacts& facts, const std::string& name) {
    return Text(Facts(facts, "show", name));
}

std::string MadeReport(const UpdaterFacts& facts, const std::string& name, const MadeFrom& from) {
    Json j = Facts(facts, "made", name);
    Json content = {{"name", from.Content},
                    {"size", from.ContentSize},
                    {"sha256", Sha256Hex(from.ContentSha256)}};
    if (j["content"].is_object()) content["crc32"] = j["content"]["crc32"];
    j["content"] = content;
    if (!from.SignedWith.empty()) j["signature"]["signedWith"] = from.SignedWith;
    return Text(j);
}

void WriteMadeReport(const std::vector<uint8_t>& image, const std::string& name,
                     const MadeFrom& from, std::FILE* out) {
    WriteReport(MadeReport(ReadUpdater(image), name, from), out);
}

void WriteReport(const std::string& report, std::FILE* out) {
    std::fputs(report.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}
