/*
 * Computes SHA-256 through libcrypto's EVP interface. The constructor creates and starts a
 * context, Update feeds it and Finish closes it; a failing call goes through Refuse, except a
 * failed allocation, which raises std::bad_alloc.
 */
#include "tools/mkupdater/Sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace {

[[noreturn]] void Refuse(const char* what) {
    const unsigned long error = ERR_get_error();
    char reason[256] = "no reason given";
    if (error != 0) ERR_error_string_n(error, reason, sizeof reason);
    throw std::runtime_error(std::string("SHA-256: ") + what + ": " + reason);
}

} // namespace

struct Sha256::State {
    EVP_MD_CTX* Context = nullptr;
    ~State() { EVP_MD_CTX_free(Context); }
};

// State_ is already built when the body runs, so a throw from here still frees the context through
// State's destructor.
Sha256::Sha256() : State_(std::make_unique<State>()) {
    State_->Context = EVP_MD_CTX_new();
    if (!State_->Context) throw std::bad_alloc();
    if (EVP_DigestInit_ex(State_->Context, EVP_sha256(), nullptr) != 1) Refuse("cannot start");
}

Sha256::~Sha256() = default;

void Sha256::Update(const uint8_t* data, size_t size) {
    if (size != 0 && EVP_DigestUpdate(State_->Context, data, size) != 1) Refuse("cannot hash");
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(State_->Context, digest.data(), &length) != 1 ||
        length != digest.size())
        Refuse("cannot finish");
    return digest;
}
