/*
 * Computes SHA-256 through CNG. The constructor opens the algorithm, asks how large the hash
 * object must be and creates the hash in a buffer of that size; Update feeds it, Finish reads the
 * digest out, and Check turns failing statuses into exceptions.
 */
#include "tools/mkupdater/Sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr NTSTATUS NoMemory = static_cast<NTSTATUS>(0xC0000017); // STATUS_NO_MEMORY

// An NTSTATUS is negative when its top bit is set, which marks warnings and errors; success and
// informational codes pass.
void Check(NTSTATUS status, const char* what) {
    if (status >= 0) return;
    if (status == NoMemory) throw std::bad_alloc();
    char reason[64];
    std::snprintf(reason, sizeof reason, "status 0x%08lx", static_cast<unsigned long>(status));
    throw std::runtime_error(std::string("SHA-256: ") + what + ": " + reason);
}

} // namespace

struct Sha256::State {
    BCRYPT_ALG_HANDLE Algorithm = nullptr;
    BCRYPT_HASH_HANDLE Hash = nullptr;
    std::vector<UCHAR> Object; // the hash's state, which Vista's CNG wants from its caller
    // The hash goes before the algorithm it came from, and Object, which it lives in, is freed
    // after this body has run.
    ~State() {
        if (Hash) BCryptDestroyHash(Hash);
        if (Algorithm) BCryptCloseAlgorithmProvider(Algorithm, 0);
    }
};

Sha256::Sha256() : State_(std::make_unique<State>()) {
    Check(BCryptOpenAlgorithmProvider(&State_->Algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
          "cannot open the algorithm");
    DWORD objectSize = 0;
    ULONG got = 0;
    Check(BCryptGetProperty(State_->Algorithm, BCRYPT_OBJECT_LENGTH,
                            reinterpret_cast<PUCHAR>(&objectSize), sizeof objectSize, &got, 0),
          "cannot size the hash");
    State_->Object.resize(objectSize);
    Check(BCryptCreateHash(State_->Algorithm, &State_->Hash, State_->Object.data(), objectSize,
                           nullptr, 0, 0),
          "cannot start");
}

Sha256::~Sha256() = default;

void Sha256::Update(const uint8_t* data, size_t size) {
    // BCryptHashData takes a ULONG count.
    while (size != 0) {
        // Pieces of at most 1 GiB fit a ULONG: 2.5 GiB goes in as 1, 1 and 0.5.
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(size, ULONG{1} << 30));
        Check(BCryptHashData(State_->Hash, const_cast<PUCHAR>(data), piece, 0), "cannot hash");
        data += piece;
        size -= piece;
    }
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    Check(BCryptFinishHash(State_->Hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
          "cannot finish");
    return digest;
}
