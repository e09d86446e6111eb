// The check of a certificate file given with --sign, before anything is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Why `bytes` cannot be a PKCS#12 certificate (it is DER: one SEQUENCE);
// nullopt when it may be one. Only the password opens it for real.
std::optional<std::string> CertificateProblem(const std::vector<uint8_t>& bytes);
