// The certificates taken out of a signature: found in a well-formed SignedData,
// every cut or damaged form refused without reading past the bytes given.
#include "tools/mkupdater/SignatureCertificates.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// One DER element: tag, length, contents. Lengths under 0x80 take one byte; longer ones take 0x82
// and two bytes, high byte first, so 200 becomes 82 00 C8. Contents must stay under 65536 bytes.
Bytes Tlv(uint8_t tag, const Bytes& contents) {
    Bytes out{tag};
    const size_t n = contents.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n & 0xFF));
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes SignedDataOid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
// Stand-ins: the reader takes each certificate as one SEQUENCE, whatever inside.
const Bytes First = Tlv(0x30, Bytes(200, 0x11));
// Four bytes in all with a one-byte length, beside First's two-byte one, so the reader meets both
// forms.
const Bytes Second = Tlv(0x30, {0x05, 0x00});

// Wraps the certificates in a SignedData with its other fields empty or minimal. The caller passes
// the field complete with its 0xA0 tag, or nothing to leave it out.
Bytes Signature(const Bytes& certificates) {
    const Bytes signedData =
        Cat({Tlv(0x02, {0x01}), Tlv(0x31, {}), Tlv(0x30, {}), certificates, Tlv(0x31, {})});
    return Tlv(0x30, Cat({Tlv(0x06, SignedDataOid), Tlv(0xA0, Tlv(0x30, signedData))}));
}

TEST(SignatureCertificates, EveryCertificateInItsOrder) {
    const auto found = SignatureCertificates(Signature(Tlv(0xA0, Cat({First, Second}))));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], First);
    EXPECT_EQ(found[1], Second);
    // A signature without the certificates field is well-formed and gives an empty list, not an
    // exception.
    EXPECT_TRUE(SignatureCertificates(Signature({})).empty());
}

TEST(SignatureCertificates, EveryCutAndDamageIsRefused) {
    const Bytes good = Signature(Tlv(0xA0, Cat({First, Second})));
    // The outermost length covers all the bytes, so each shorter prefix, the empty one included,
    // must be refused.
    for (size_t size = 0; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + long(size));
        EXPECT_THROW(SignatureCertificates(cut), ESignatureFormat) << size;
    }
    Bytes otherType = good;
    // The last byte of the object identifier: 4 bytes of outer header (the contents exceed 127
    // bytes), 2 of the identifier's tag and length, then 8 of its 9 bytes.
    otherType[4 + 2 + 8] = 0x03; // 1.2.840.113549.1.7.3, envelopedData
    EXPECT_THROW(SignatureCertificates(otherType), ESignatureFormat);
    Bytes longLength = good;
    longLength[1] = 0x85; // five length bytes
    EXPECT_THROW(SignatureCertificates(longLength), ESignatureFormat);
}

TEST(SignatureCertificates, PemIsBase64InLinesOf64) {
    EXPECT_EQ(CertificatePem({'M', 'a'}),
              "-----BEGIN CERTIFICATE-----\nTWE=\n-----END CERTIFICATE-----\n");
    // 48 bytes give exactly 64 characters: one full line, with no empty line after it.
    const std::string pem = CertificatePem(Bytes(48, 0xFF));
    EXPECT_EQ(pem, "-----BEGIN CERTIFICATE-----\n" + std::string(64, '/') +
                       "\n-----END CERTIFICATE-----\n");
    // The BEGIN line is 27 characters and its newline, so the text starts at 28; three bytes need
    // no padding.
    EXPECT_EQ(CertificatePem({'M', 'a', 'n'}).substr(28, 5), "TWFu\n");
}

} // namespace
