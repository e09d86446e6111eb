// The PKCS#7 half of SignatureReader.h, by Windows' crypt32: the message
// decoded and its signer's signature checked by CryptMsg, the
// Authenticode structures taken apart with crypt32's own DER decoders.
#include "tools/mkupdater/SignatureReader.h"

#include "tools/mkupdater/Sha256.h"

#include <windows.h>

#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr DWORD Encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr char Rfc3161Timestamp[] = "1.3.6.1.4.1.311.3.3.1"; // SPC_RFC3161_OBJID
constexpr char Sha256Oid[] = "2.16.840.1.101.3.4.2.1";

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
template <typename T>
using Decoded = std::unique_ptr<T, LocalFreer>;

// `der` decoded by crypt32 as `type`; empty when it is not one.
template <typename T>
Decoded<T> Decode(LPCSTR type, const BYTE* der, DWORD size) {
    void* out = nullptr;
    DWORD outSize = 0;
    if (!CryptDecodeObjectEx(Encoding, type, der, size, CRYPT_DECODE_ALLOC_FLAG, nullptr, &out,
                             &outSize))
        return nullptr;
    return Decoded<T>(static_cast<T*>(out));
}

// The elements of the DER SEQUENCE `der`; an empty list when it is not one.
std::vector<CRYPT_DER_BLOB> Elements(const BYTE* der, DWORD size,
                                     Decoded<CRYPT_SEQUENCE_OF_ANY>& holder) {
    holder = Decode<CRYPT_SEQUENCE_OF_ANY>(X509_SEQUENCE_OF_ANY, der, size);
    if (!holder) return {};
    return {holder->rgValue, holder->rgValue + holder->cValue};
}

struct MessageCloser {
    void operator()(HCRYPTMSG m) const { CryptMsgClose(m); }
};
using Message = std::unique_ptr<void, MessageCloser>;
struct StoreCloser {
    void operator()(HCERTSTORE s) const { CertCloseStore(s, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;
struct CertificateFreer {
    void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFreer>;

std::string LastError() {
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lx", static_cast<unsigned long>(GetLastError()));
    return text;
}

// A signed message decoded from `der`; empty when it is not one.
Message OpenSigned(const BYTE* der, DWORD size) {
    Message message(CryptMsgOpenToDecode(Encoding, 0, 0, 0, nullptr, nullptr));
    if (!message) throw std::bad_alloc();
    if (!CryptMsgUpdate(message.get(), der, size, TRUE)) return nullptr;
    DWORD type = 0, typeSize = sizeof type;
    if (!CryptMsgGetParam(message.get(), CMSG_TYPE_PARAM, 0, &type, &typeSize) ||
        type != CMSG_SIGNED)
        return nullptr;
    return message;
}

// A parameter of `message` that is a byte string (or a structure crypt32
// lays out in one); empty when it has none.
std::vector<BYTE> Param(HCRYPTMSG message, DWORD param) {
    DWORD size = 0;
    if (!CryptMsgGetParam(message, param, 0, nullptr, &size)) return {};
    std::vector<BYTE> bytes(size);
    if (!CryptMsgGetParam(message, param, 0, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

// The signer's certificate of `message`, from the certificates it carries.
Certificate SignerOf(HCRYPTMSG message, Store& store) {
    std::vector<BYTE> info = Param(message, CMSG_SIGNER_CERT_INFO_PARAM);
    if (info.empty()) return nullptr;
    store.reset(CertOpenStore(CERT_STORE_PROV_MSG, Encoding, 0, 0, message));
    if (!store) return nullptr;
    return Certificate(CertGetSubjectCertificateFromStore(
        store.get(), Encoding, reinterpret_cast<PCERT_INFO>(info.data())));
}

// The signer's signature over what it signed (the authenticated attributes
// with the content's digest in them).
bool SignerVerifies(HCRYPTMSG message, PCCERT_CONTEXT signer) {
    return CryptMsgControl(message, 0, CMSG_CTRL_VERIFY_SIGNATURE, signer->pCertInfo) != 0;
}

std::string Utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// "CN=..., O=...": the most specific part first and no value quoted, as the
// Linux tool writes a name. Put together here from its parts, since not
// every crypt32 leaves the quotes out when asked to.
std::string Name(CERT_NAME_BLOB* name) {
    const auto parts = Decode<CERT_NAME_INFO>(X509_NAME, name->pbData, name->cbData);
    if (!parts) return "(unreadable)";
    std::string text;
    for (DWORD r = parts->cRDN; r-- > 0;) {
        const CERT_RDN& rdn = parts->rgRDN[r];
        for (DWORD a = 0; a < rdn.cRDNAttr; ++a) {
            CERT_RDN_ATTR& attribute = rdn.rgRDNAttr[a];
            const CRYPT_OID_INFO* known = CryptFindOIDInfo(
                CRYPT_OID_INFO_OID_KEY, attribute.pszObjId, CRYPT_RDN_ATTR_OID_GROUP_ID);
            const DWORD size = CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, nullptr, 0);
            std::wstring value(size, L'\0');
            CertRDNValueToStrW(attribute.dwValueType, &attribute.Value, value.data(), size);
            if (!text.empty()) text += a == 0 ? ", " : " + ";
            text += (known && known->pwszName ? Utf8(known->pwszName, -1).c_str()
                                              : attribute.pszObjId);
            text += "=" + std::string(Utf8(value.c_str(), -1).c_str());
        }
    }
    return text;
}

std::string Time(const FILETIME& time) {
    SYSTEMTIME t{};
    if (!FileTimeToSystemTime(&time, &t)) return "(unreadable)";
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

int64_t Ticks(const FILETIME& time) {
    return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

std::optional<FILETIME> TimeOf(const CRYPT_DER_BLOB& der) {
    FILETIME time{};
    DWORD size = sizeof time;
    if (!CryptDecodeObjectEx(Encoding, X509_CHOICE_OF_TIME, der.pbData, der.cbData, 0, nullptr,
                             &time, &size))
        return std::nullopt;
    return time;
}

struct Timestamp {
    std::string Time;
    std::string Problem;
};

// Whether the RFC 3161 token's message imprint is the digest of the
// signer's signature; an imprint of another algorithm than SHA-256 is
// not checked.
bool ImprintCovers(const CRYPT_DER_BLOB& imprint, const std::vector<BYTE>& signature) {
    Decoded<CRYPT_SEQUENCE_OF_ANY> parts, algorithm;
    const auto fields = Elements(imprint.pbData, imprint.cbData, parts);
    if (fields.size() != 2) return false;
    const auto algorithmFields = Elements(fields[0].pbData, fields[0].cbData, algorithm);
    if (algorithmFields.empty()) return false;
    const auto oid = Decode<LPSTR>(X509_OBJECT_IDENTIFIER, algorithmFields[0].pbData,
                                   algorithmFields[0].cbData);
    const auto digest = Decode<CRYPT_DATA_BLOB>(X509_OCTET_STRING, fields[1].pbData, fields[1].cbData);
    if (!oid || !digest) return false;
    if (std::strcmp(*oid, Sha256Oid) != 0) return true;
    const Sha256Digest wanted = Sha256Of(signature.data(), signature.size());
    return digest->cbData == wanted.size() &&
           std::memcmp(digest->pbData, wanted.data(), wanted.size()) == 0;
}

// An RFC 3161 token (a signed message whose content is a TSTInfo): its
// genTime, its server's signature and its imprint checked.
Timestamp Rfc3161(const CRYPT_ATTR_BLOB& value, const std::vector<BYTE>& signature) {
    const Message token = OpenSigned(value.pbData, value.cbData);
    std::vector<BYTE> info = token ? Param(token.get(), CMSG_CONTENT_PARAM) : std::vector<BYTE>{};
    // The TSTInfo, within the OCTET STRING that a content of a type other
    // than data is given as, when crypt32 hands that over whole.
    if (const auto octets = Decode<CRYPT_DATA_BLOB>(X509_OCTET_STRING, info.data(),
                                                    static_cast<DWORD>(info.size())))
        info.assign(octets->pbData, octets->pbData + octets->cbData);
    Decoded<CRYPT_SEQUENCE_OF_ANY> holder;
    // TSTInfo: version, policy, messageImprint, serialNumber, genTime, ...
    const auto fields = Elements(info.data(), static_cast<DWORD>(info.size()), holder);
    const auto when = fields.size() >= 5 ? TimeOf(fields[4]) : std::nullopt;
    if (!when) return {"(unreadable)", "its timestamp is not an RFC 3161 token"};
    Timestamp stamp{Time(*when), {}};
    Store store;
    const Certificate server = SignerOf(token.get(), store);
    if (!server || !SignerVerifies(token.get(), server.get()))
        stamp.Problem = "its timestamp does not check out (" + LastError() + ")";
    else if (!ImprintCovers(fields[2], signature))
        stamp.Problem = "its timestamp is not one of this signature";
    return stamp;
}

// An Authenticode countersignature (a SignerInfo): its signingTime.
Timestamp Countersignature(const CRYPT_ATTR_BLOB& value) {
    const auto counter = Decode<CMSG_SIGNER_INFO>(PKCS7_SIGNER_INFO, value.pbData, value.cbData);
    if (counter)
        for (DWORD i = 0; i < counter->AuthAttrs.cAttr; ++i) {
            const CRYPT_ATTRIBUTE& a = counter->AuthAttrs.rgAttr[i];
            if (std::strcmp(a.pszObjId, szOID_RSA_signingTime) != 0 || a.cValue < 1) continue;
            if (const auto when = TimeOf(a.rgValue[0])) return {Time(*when), {}};
        }
    return {"(unreadable)", "its countersignature has no signing time"};
}

std::optional<Timestamp> TimestampOf(HCRYPTMSG message) {
    const std::vector<BYTE> attributes = Param(message, CMSG_SIGNER_UNAUTH_ATTR_PARAM);
    if (attributes.empty()) return std::nullopt;
    const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data());
    // The signer's signature as its SignerInfo holds it.
    const std::vector<BYTE> signerInfo = Param(message, CMSG_SIGNER_INFO_PARAM);
    if (signerInfo.empty()) return std::nullopt;
    const CRYPT_DATA_BLOB& hash =
        reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo.data())->EncryptedHash;
    const std::vector<BYTE> signature(hash.pbData, hash.pbData + hash.cbData);
    for (DWORD i = 0; i < list->cAttr; ++i) {
        const CRYPT_ATTRIBUTE& a = list->rgAttr[i];
        if (a.cValue < 1) continue;
        if (std::strcmp(a.pszObjId, Rfc3161Timestamp) == 0) return Rfc3161(a.rgValue[0], signature);
        if (std::strcmp(a.pszObjId, szOID_RSA_counterSign) == 0)
            return Countersignature(a.rgValue[0]);
    }
    return std::nullopt;
}

// The DigestInfo of the SpcIndirectDataContent the message carries: the
// second element of it, after the SpcAttributeTypeAndOptionalValue.
void CoveredDigest(HCRYPTMSG message, SignedDigest& covered) {
    const std::vector<BYTE> content = Param(message, CMSG_CONTENT_PARAM);
    Decoded<CRYPT_SEQUENCE_OF_ANY> indirect, digestInfo, algorithm;
    const auto fields = Elements(content.data(), static_cast<DWORD>(content.size()), indirect);
    if (fields.size() < 2)
        throw ESignatureUnreadable("its signature does not hold Authenticode's indirect data");
    const auto info = Elements(fields[1].pbData, fields[1].cbData, digestInfo);
    const auto algorithmFields =
        info.size() == 2 ? Elements(info[0].pbData, info[0].cbData, algorithm)
                         : std::vector<CRYPT_DER_BLOB>{};
    const auto oid = algorithmFields.empty()
                         ? nullptr
                         : Decode<LPSTR>(X509_OBJECT_IDENTIFIER, algorithmFields[0].pbData,
                                         algorithmFields[0].cbData);
    const auto digest = info.size() == 2
                            ? Decode<CRYPT_DATA_BLOB>(X509_OCTET_STRING, info[1].pbData,
                                                      info[1].cbData)
                            : nullptr;
    if (!oid || !digest) throw ESignatureUnreadable("its indirect data holds no digest");
    covered.Algorithm = std::strcmp(*oid, Sha256Oid) == 0 ? "sha256" : *oid;
    covered.Digest.assign(digest->pbData, digest->pbData + digest->cbData);
}

} // namespace

SignatureFacts ReadPkcs7(const uint8_t* der, size_t size, SignedDigest& covered) {
    const Message message = OpenSigned(der, static_cast<DWORD>(size));
    if (!message)
        throw ESignatureUnreadable("its certificate table holds no PKCS#7 SignedData (" +
                                   LastError() + ")");
    Store store;
    const Certificate signer = SignerOf(message.get(), store);
    if (!signer)
        throw ESignatureUnreadable("its signature does not carry the signer's certificate (" +
                                   LastError() + ")");
    CERT_INFO* info = signer->pCertInfo;

    SignatureFacts facts;
    facts.Subject = Name(&info->Subject);
    facts.Issuer = Name(&info->Issuer);
    facts.NotBefore = Time(info->NotBefore);
    facts.NotAfter = Time(info->NotAfter);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    facts.SecondsLeft = (Ticks(info->NotAfter) - Ticks(now)) / 10000000;
    facts.SelfSigned = CertCompareCertificateName(Encoding, &info->Subject, &info->Issuer) != 0;
    const std::optional<Timestamp> stamp = TimestampOf(message.get());
    if (stamp) {
        facts.Timestamped = true;
        facts.TimestampTime = stamp->Time;
    }
    CoveredDigest(message.get(), covered);

    // Whether the certificate leads to a root this machine trusts is
    // Windows' question when the updater runs, not this one.
    facts.SignatureVerifies = SignerVerifies(message.get(), signer.get());
    if (!facts.SignatureVerifies) {
        facts.Problem = "the signer's signature does not check out (" + LastError() + ")";
    } else if (stamp && !stamp->Problem.empty()) {
        facts.SignatureVerifies = false;
        facts.Problem = stamp->Problem;
    }
    return facts;
}
