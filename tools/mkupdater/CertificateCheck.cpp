#include "tools/mkupdater/CertificateCheck.h"

std::optional<std::string> CertificateProblem(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes[0] != 0x30)
        return std::string("is not a PKCS#12 (.pfx) certificate file");
    return std::nullopt;
}
