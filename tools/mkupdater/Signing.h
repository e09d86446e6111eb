// Signing the made updater with osslsigncode, which is the only program it
// needs: the certificate's password goes to it in a file of mode 0600 in a
// private directory, never on a command line, and the signed file is
// verified (against the chain it carries and the system's roots) before it
// is handed back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char PasswordVariable[] = "UPDATER_SIGN_PASSWORD";

struct SigningRequest {
    std::string Certificate; // a PKCS#12 file
    std::string Password;
    std::string Timestamp; // an RFC 3161 server's URL, or empty
};

// The signed form of the executable `image`. Raises cli::Failure naming what
// failed: the timestamp server (with its URL) when it cannot be reached or
// answers no timestamp; the certificate for its own faults (a wrong
// password, no code-signing purpose, no issuer, expired); osslsigncode for
// the rest.
std::vector<uint8_t> SignImage(const std::vector<uint8_t>& image, const SigningRequest& request);
