/*
 * Hashes a whole buffer in one call and spells a digest in hex, high nibble first: byte 0x0A gives
 * "0a".
 */
#include "tools/mkupdater/Sha256.h"

Sha256Digest Sha256Of(const uint8_t* data, size_t size) {
    Sha256 hash;
    hash.Update(data, size);
    return hash.Finish();
}

std::string Sha256Hex(const Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}
