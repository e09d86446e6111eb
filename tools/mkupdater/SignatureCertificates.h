// The certificates an Authenticode signature carries, so that the signed file
// can be verified against the chain it was signed with without openssl.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class ESignatureFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The DER certificates of a PKCS#7 SignedData (ContentInfo, DER as
// `osslsigncode extract-signature` writes it), in their order. Raises
// ESignatureFormat for bytes that are not one, every length checked.
std::vector<std::vector<uint8_t>> SignatureCertificates(const std::vector<uint8_t>& pkcs7);

// `der` as a PEM "CERTIFICATE" block.
std::string CertificatePem(const std::vector<uint8_t>& der);
