// Who signed an updater, read from its certificate table: the signer, the
// issuer, the validity, the timestamp, and whether the signature still
// holds for the exe's bytes. A release signed with a test certificate, or
// with one about to expire, looks like any other to "signed: yes".
//
// The certificate table and the Authenticode digest of the image are read
// here, portably (SignatureReader.cpp); the PKCS#7 signature itself by the
// platform's cryptography (SignatureReaderPosix.cpp: libcrypto;
// SignatureReaderWin32.cpp: crypt32).
#pragma once

#include "tools/pe/PeImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SignatureFacts {
    std::string Subject; // the signer's certificate, "CN=..., O=...", the most specific first
    std::string Issuer;
    std::string NotBefore, NotAfter; // "2027-01-03 16:59:43 UTC"
    bool SelfSigned = false;
    // Seconds from now to NotAfter; negative once expired.
    int64_t SecondsLeft = 0;
    bool Timestamped = false;
    std::string TimestampTime; // when Timestamped
    // The digest the signature covers is the exe's Authenticode digest,
    // and the signer's signature over it checks out.
    bool DigestMatches = false;
    bool SignatureVerifies = false;
    // Why it does not verify, or what could not be read; empty when it does.
    std::string Problem;

    bool Verifies() const { return DigestMatches && SignatureVerifies; }
    bool Expired() const { return SecondsLeft < 0; }
    // Within this many days of its end a certificate is pointed out.
    static constexpr int64_t SoonDays = 30;
    bool ExpiresSoon() const { return SecondsLeft < SoonDays * 86400; }
};

// The signature of a signed `image` (image.Signed()). Raises
// ESignatureUnreadable, saying why, for a certificate table that holds no
// Authenticode signature the platform can read.
SignatureFacts ReadSignature(const pe::ImageView& image);

class ESignatureUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the platform reads out of the PKCS#7 SignedData `der`: every field
// but DigestMatches, and the digest the signature covers with the name of
// its algorithm ("sha256"). One implementation per platform.
struct SignedDigest {
    std::string Algorithm;
    std::vector<uint8_t> Digest;
};
SignatureFacts ReadPkcs7(const uint8_t* der, size_t size, SignedDigest& covered);
