// SHA-256, from the platform's cryptography: libcrypto on Linux
// (Sha256Posix.cpp), CNG's BCrypt hash on Windows (Sha256Win32.cpp). A
// studio publishes this digest beside each download, and compares the
// content's with the one its build server made, so it is never a home-made
// one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using Sha256Digest = std::array<uint8_t, 32>;

// The digest of bytes handed in piece by piece. A failure of the system's
// hash raises std::bad_alloc when it was memory, std::runtime_error
// ("SHA-256: <reason>") otherwise.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const uint8_t* data, size_t size);
    // The digest of everything given; the object is spent after it.
    Sha256Digest Finish();

private:
    struct State;
    std::unique_ptr<State> State_;
};

// The digest of `size` bytes at `data`.
Sha256Digest Sha256Of(const uint8_t* data, size_t size);

// 64 lower-case hexadecimal digits, as sha256sum writes them.
std::string Sha256Hex(const Sha256Digest& digest);
