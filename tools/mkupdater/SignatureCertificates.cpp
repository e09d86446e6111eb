#include "tools/mkupdater/SignatureCertificates.h"

namespace {

struct Tlv {
    uint8_t Tag;
    size_t Start; // of the contents
    size_t End;
};

// The element at `at`, inside `end`.
Tlv ReadTlv(const std::vector<uint8_t>& der, size_t at, size_t end) {
    if (end - at < 2) throw ESignatureFormat("truncated element");
    const uint8_t tag = der[at];
    if ((tag & 0x1F) == 0x1F) throw ESignatureFormat("multi-byte tag");
    size_t length = der[at + 1];
    at += 2;
    if (length & 0x80) {
        const size_t bytes = length & 0x7F;
        if (bytes == 0 || bytes > 4 || end - at < bytes) throw ESignatureFormat("bad length");
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = length << 8 | der[at++];
    }
    if (end - at < length) throw ESignatureFormat("element past its end");
    return {tag, at, at + length};
}

Tlv Expect(const std::vector<uint8_t>& der, size_t at, size_t end, uint8_t tag, const char* what) {
    const Tlv t = ReadTlv(der, at, end);
    if (t.Tag != tag) throw ESignatureFormat(std::string("expected ") + what);
    return t;
}

} // namespace

std::vector<std::vector<uint8_t>> SignatureCertificates(const std::vector<uint8_t>& der) {
    constexpr uint8_t Sequence = 0x30, Oid = 0x06, Explicit0 = 0xA0, Integer = 0x02, Set = 0x31;
    // 1.2.840.113549.1.7.2, signedData.
    static const std::vector<uint8_t> SignedData = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                    0x0D, 0x01, 0x07, 0x02};
    const Tlv info = Expect(der, 0, der.size(), Sequence, "a ContentInfo");
    const Tlv type = Expect(der, info.Start, info.End, Oid, "a content type");
    if (std::vector<uint8_t>(der.begin() + long(type.Start), der.begin() + long(type.End)) !=
        SignedData)
        throw ESignatureFormat("not SignedData");
    const Tlv content = Expect(der, type.End, info.End, Explicit0, "the content");
    const Tlv signedData = Expect(der, content.Start, content.End, Sequence, "a SignedData");
    size_t at = Expect(der, signedData.Start, signedData.End, Integer, "a version").End;
    at = Expect(der, at, signedData.End, Set, "the digest algorithms").End;
    at = Expect(der, at, signedData.End, Sequence, "the content info").End;

    std::vector<std::vector<uint8_t>> certificates;
    const Tlv certs = ReadTlv(der, at, signedData.End);
    if (certs.Tag != Explicit0) return certificates; // [0] IMPLICIT, optional
    for (size_t c = certs.Start; c < certs.End;) {
        const size_t start = c;
        const Tlv cert = Expect(der, c, certs.End, Sequence, "a certificate");
        certificates.emplace_back(der.begin() + long(start), der.begin() + long(cert.End));
        c = cert.End;
    }
    return certificates;
}

std::string CertificatePem(const std::vector<uint8_t>& der) {
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (size_t at = 0; at < der.size(); at += 3) {
        const size_t left = der.size() - at;
        const uint32_t group = uint32_t(der[at]) << 16 |
                               (left > 1 ? uint32_t(der[at + 1]) << 8 : 0) |
                               (left > 2 ? der[at + 2] : 0);
        base64 += Digits[group >> 18 & 63];
        base64 += Digits[group >> 12 & 63];
        base64 += left > 1 ? Digits[group >> 6 & 63] : '=';
        base64 += left > 2 ? Digits[group & 63] : '=';
    }
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    for (size_t at = 0; at < base64.size(); at += 64)
        pem += base64.substr(at, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
}
