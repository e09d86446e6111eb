/*
 * Splits the image's certificate table into its header and PKCS#7 bytes, has ReadPkcs7 read the
 * signature, then hashes the image to see whether the signed digest still fits it. ReadPkcs7 is
 * not given the image, so DigestMatches is settled here, after it returns. A table that cannot be
 * read raises ESignatureUnreadable; a digest that differs, or is of another algorithm, comes back
 * as Problem in the facts.
 */
#include "tools/mkupdater/SignatureReader.h"

#include "tools/mkupdater/Sha256.h"

#include <algorithm>

namespace {

constexpr uint16_t CertificateRevision2 = 0x0200;
constexpr uint16_t CertificatePkcsSignedData = 0x0002;
constexpr size_t CertificateHeaderSize = 8; // dwLength, wRevision, wCertificateType

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The image's Authenticode digest: every byte of the file but the checksum,
// the certificate table's directory entry and the table itself, in file
// order (which is the sections' order: the image reader refused any other).
Sha256Digest AuthenticodeSha256(const pe::ImageView& image) {
    const uint64_t tableStart = image.Certificates().Offset;
    const uint64_t tableEnd = tableStart + image.Certificates().Size;
    // The loop below moves forward through the file, so these ranges must stand in ascending
    // order. With the checksum at 216, the directory entry at 280 and a table from 5000 to the
    // file's end, it hashes 0 to 216, 220 to 280 and 288 to 5000.
    const struct {
        uint64_t From, To;
    } skipped[] = {{image.ChecksumOffset(), image.ChecksumOffset() + 4},
                   {image.CertificateEntryOffset(), image.CertificateEntryOffset() + 8},
                   {tableStart, tableEnd}};
    Sha256 hash;
    uint64_t at = 0;
    for (const auto& skip : skipped) {
        if (skip.From > at) hash.Update(image.Data() + at, size_t(skip.From - at));
        at = std::max(at, skip.To);
    }
    if (at < image.Size()) hash.Update(image.Data() + at, size_t(image.Size() - at));
    return hash.Finish();
}

} // namespace

SignatureFacts ReadSignature(const pe::ImageView& image) {
    // The image reader has checked that the table lies inside the file.
    const uint8_t* table = image.Data() + image.Certificates().Offset;
    const uint64_t size = image.Certificates().Size;
    if (size < CertificateHeaderSize)
        throw ESignatureUnreadable("the certificate table is shorter than its header");
    const uint32_t length = Le32(table);
    const uint16_t revision = static_cast<uint16_t>(table[4] | table[5] << 8);
    const uint16_t type = static_cast<uint16_t>(table[6] | table[7] << 8);
    // The entry's length counts its own header: 1000 leaves 992 bytes of PKCS#7. The lower bound
    // keeps that subtraction from wrapping.
    if (length < CertificateHeaderSize || length > size)
        throw ESignatureUnreadable("the certificate table's first entry does not fit in it");
    if (revision != CertificateRevision2 || type != CertificatePkcsSignedData)
        throw ESignatureUnreadable("the certificate table's first entry is not an Authenticode "
                                   "signature (PKCS#7 SignedData, revision 2)");
    SignedDigest covered;
    SignatureFacts facts =
        ReadPkcs7(table + CertificateHeaderSize, length - CertificateHeaderSize, covered);
    if (covered.Algorithm != "sha256") {
        facts.Problem = "its digest is " + covered.Algorithm + ", which is not checked here";
        return facts;
    }
    const Sha256Digest digest = AuthenticodeSha256(image);
    // Sizes first: std::equal reads as many bytes of covered.Digest as `digest` has.
    facts.DigestMatches = covered.Digest.size() == digest.size() &&
                          std::equal(digest.begin(), digest.end(), covered.Digest.begin());
    if (!facts.DigestMatches)
        facts.Problem = "the exe's bytes are not those that were signed: it was changed after "
                        "signing" +
                        (facts.Problem.empty() ? "" : "; " + facts.Problem);
    return facts;
}
