#include "tools/mkupdater/Signing.h"

#include "tools/cli/Failure.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/PrivateDirectory.h"
#include "tools/cli/RunProgram.h"
#include "tools/mkupdater/SignatureCertificates.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr char Osslsigncode[] = "osslsigncode";
constexpr char SystemRoots[] = "/etc/ssl/certs/ca-certificates.crt";
constexpr uint64_t ReadLimit = uint64_t{1} << 31;

// The last few lines osslsigncode printed, for a message.
std::string Tail(const std::string& output) {
    std::string text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    size_t at = text.size();
    for (int lines = 0; lines < 4 && at != std::string::npos && at > 0; ++lines)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

std::string Trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// What a maker does about a reason osslsigncode gives.
struct Remedy {
    const char* Reason;
    const char* Advice;
};
constexpr Remedy Remedies[] = {
    {"certificate purpose",
     "the certificate is not one for code signing: it needs the extended key usage codeSigning"},
    {"unable to get local issuer certificate",
     "the certificate file lacks its issuer's certificate: export the .pfx with its chain, "
     "openssl pkcs12 -export ... -certfile CHAIN.pem"},
    {"certificate has expired", "the certificate has expired: renew it"},
    {"certificate is not yet valid",
     "the certificate is not valid yet: check the system clock or wait for its start date"},
};

// osslsigncode's own reason lines, among the report it prints: its messages
// ("Unsupported Signer's certificate purpose XKU_CODE_SIGN"), the chain's
// errors ("Error: unable to get local issuer certificate") and OpenSSL's
// ("...:error:...:Verify error: ..."), each once, with what to do about it.
std::string Reasons(const std::string& output) {
    std::vector<std::string> reasons;
    const auto add = [&](std::string reason) {
        for (const std::string& r : reasons)
            if (r == reason) return;
        reasons.push_back(std::move(reason));
    };
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = std::min(output.find('\n', at), output.size());
        const std::string line = Trimmed(output.substr(at, end - at));
        at = end + 1;
        if (line.starts_with("Error: ")) {
            add(line.substr(7));
        } else if (line.starts_with("Unsupported ") || line.starts_with("Failed to ") ||
                   line.starts_with("Unable to ")) {
            add(line);
        } else if (const size_t queue = line.find(":error:"); queue != std::string::npos) {
            const size_t verify = line.find("Verify error: ");
            if (verify != std::string::npos) {
                add(line.substr(verify + 14));
                continue;
            }
            // <thread>:error:<code>:<library>:<function>:<reason>:<file>:...
            size_t field = queue + 1;
            for (int skip = 0; skip < 4 && field != std::string::npos; ++skip)
                field = line.find(':', field + 1);
            if (field == std::string::npos) continue;
            const size_t close = line.find(':', field + 1);
            add(line.substr(field + 1, close == std::string::npos ? close : close - field - 1));
        }
    }
    if (reasons.empty()) return Tail(output);
    std::string text;
    for (const std::string& r : reasons) {
        text += (text.empty() ? "" : "\n") + r;
        for (const Remedy& remedy : Remedies)
            if (r.find(remedy.Reason) != std::string::npos) text += std::string(" (") + remedy.Advice + ")";
    }
    return text;
}

// The value osslsigncode's report gives after `key` ("code=500, reason=Not
// Found": "500" for "code="), up to the next comma or the line's end.
std::string ValueAfter(const std::string& output, const std::string& key) {
    const size_t at = output.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    const size_t end = output.find_first_of(",\r\n", from);
    return Trimmed(output.substr(from, end == std::string::npos ? end : end - from));
}

// What went wrong with the timestamp server, when it was the server: then
// osslsigncode has opened the certificate and signed, and says "RFC 3161
// timestamping failed" after the server's fault.
std::optional<std::string> TimestampFault(const std::string& output) {
    if (output.find("timestamping failed") == std::string::npos) return std::nullopt;
    if (const std::string code = ValueAfter(output, "code="); !code.empty()) {
        const std::string reason = ValueAfter(output, "reason=");
        return "it answered HTTP " + code + (reason.empty() ? "" : " " + reason) +
               " instead of a timestamp";
    }
    if (output.find("unexpected content type") != std::string::npos)
        return "it answered with " + ValueAfter(output, "actual=") + ", not a timestamp reply";
    if (const std::string status = ValueAfter(output, "Timestamping failed: status ");
        !status.empty())
        return "it refused to timestamp the signature (its status " + status +
               (status == "2" ? ", rejection)" : ")");
    if (output.find("Failed to convert timestamp reply") != std::string::npos)
        return "its answer is not a timestamp reply";
    // Not reached: the lookup's or the connection's reason, in OpenSSL's
    // queue as "...:system library:BIO_connect:Connection refused:..." or
    // "...:BIO_lookup_ex:system lib:...:Name or service not known".
    for (const char* marker : {"system library:BIO_connect:", "system library:conn_state:"}) {
        const size_t at = output.find(marker);
        if (at == std::string::npos) continue;
        const size_t from = at + std::strlen(marker);
        return "it cannot be reached: " + output.substr(from, output.find(':', from) - from);
    }
    if (const size_t at = output.find("BIO_lookup_ex:"); at != std::string::npos) {
        const size_t line = output.find('\n', at);
        const std::string text = output.substr(at, line == std::string::npos ? line : line - at);
        return "it cannot be reached: its name does not resolve (" +
               text.substr(text.rfind(':') + 1) + ")";
    }
    return "it gave no timestamp:\n" + Reasons(output);
}

// The certificate's own faults among osslsigncode's reasons: only these
// name the certificate.
bool CertificateAtFault(const std::string& reasons) {
    for (const Remedy& remedy : Remedies)
        if (reasons.find(remedy.Reason) != std::string::npos) return true;
    return false;
}

#ifdef _WIN32
constexpr bool PasswordThroughStandardInput = false;
#else
constexpr bool PasswordThroughStandardInput = true;
#endif

cli::ProgramRun Run(const std::vector<std::string>& argv, const std::string* input = nullptr) {
    cli::ProgramRun run = cli::RunProgram(argv, input);
    if (!run.Started)
        throw cli::Failure{Osslsigncode,
                           run.Output + "; signing needs it on PATH. Without it, make the "
                                        "updater without --sign and sign the result with signtool, "
                                        "the certificate imported first (certutil -user "
                                        "-importPFX CERT.pfx): signtool sign /fd SHA256 /n "
                                        "SUBJECT /tr TIMESTAMP-URL /td SHA256 OUT.exe"};
    return run;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    cli::InputFile file(path, false);
    return file.Bytes(ReadLimit);
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

std::vector<uint8_t> SignImage(const std::vector<uint8_t>& image, const SigningRequest& request) {
    cli::PrivateDirectory dir("mkupdater-sign");
    const std::string unsignedImage = dir.Write("unsigned.exe", image);
    const std::string signedImage = dir.Reserve("signed.exe");

    std::vector<std::string> sign = {Osslsigncode, "sign", "-pkcs12", request.Certificate};
    // osslsigncode cannot read an empty password from a file; given none, it
    // opens a certificate with an empty password or none.
    // On POSIX the password reaches it through its standard input, so that no
    // file holds it even for a moment and no kill of mkupdater can leave it
    // behind. Windows has no such name for a pipe: there it is a file of the
    // private directory, removed as soon as osslsigncode has run.
    const bool passwordOnStdin = PasswordThroughStandardInput;
    if (!request.Password.empty())
        sign.insert(sign.end(),
                    {"-readpass", passwordOnStdin ? std::string("/dev/stdin")
                                                  : dir.Write("password", Bytes(request.Password))});
    sign.insert(sign.end(), {"-h", "sha256", "-in", unsignedImage, "-out", signedImage});
    if (!request.Timestamp.empty()) sign.insert(sign.end(), {"-ts", request.Timestamp});
    const cli::ProgramRun signing =
        Run(sign, !request.Password.empty() && passwordOnStdin ? &request.Password : nullptr);
    if (!request.Password.empty() && !passwordOnStdin) dir.Remove("password");
    if (signing.ExitCode != 0) {
        if (const auto fault = TimestampFault(signing.Output))
            throw cli::Failure{"timestamp server " + request.Timestamp,
                               *fault + "; the certificate signed, the server failed: retry "
                                        "later, or choose another server with --timestamp"};
        if (signing.Output.find("PKCS#12") != std::string::npos)
            throw cli::Failure{request.Certificate,
                               std::string("cannot open it with the password in ") +
                                   PasswordVariable +
                                   ": the password is wrong, or the file is not a PKCS#12 "
                                   "certificate"};
        const std::string reasons = Reasons(signing.Output);
        if (CertificateAtFault(reasons))
            throw cli::Failure{request.Certificate, "cannot sign with it:\n" + reasons};
        throw cli::Failure{Osslsigncode, "could not sign with " + request.Certificate + ":\n" +
                                             reasons};
    }

    // The chain to verify against: the certificates the signature carries,
    // which osslsigncode took from the certificate file, and the system's
    // roots. -CAfile takes PEM certificates only, not the PKCS#7 itself.
    const std::string signature = dir.Reserve("signature.p7");
    const cli::ProgramRun extracting =
        Run({Osslsigncode, "extract-signature", "-in", signedImage, "-out", signature});
    if (extracting.ExitCode != 0)
        throw cli::Failure{Osslsigncode,
                           "cannot read back the signature it made:\n" +
                               Reasons(extracting.Output)};
    std::string trusted;
    try {
        for (const auto& der : SignatureCertificates(ReadAll(signature)))
            trusted += CertificatePem(der);
    } catch (const ESignatureFormat& e) {
        throw cli::Failure{Osslsigncode,
                           std::string("the signature it made is damaged: ") + e.what()};
    }
    std::vector<uint8_t> roots;
    try {
        roots = ReadAll(SystemRoots);
    } catch (const cli::Failure&) {
        // No system roots: the signature's own chain is still checked.
    }
    trusted.append(roots.begin(), roots.end());
    const std::string trustedFile = dir.Write("trusted.pem", Bytes(trusted));

    std::vector<std::string> verify = {Osslsigncode, "verify", "-CAfile", trustedFile};
    // The timestamp's chain ends in a system root, which the trusted file
    // holds where the system has them (not on Windows, which keeps its roots
    // in its certificate store).
    if (!request.Timestamp.empty()) verify.insert(verify.end(), {"-TSA-CAfile", trustedFile});
    verify.insert(verify.end(), {"-in", signedImage});
    const cli::ProgramRun verifying = Run(verify);
    if (verifying.ExitCode != 0 ||
        verifying.Output.find("Signature verification: ok") == std::string::npos) {
        const std::string reasons = Reasons(verifying.Output);
        throw cli::Failure{CertificateAtFault(reasons) ? request.Certificate : Osslsigncode,
                           "the signed updater does not verify:\n" + reasons};
    }
    return ReadAll(signedImage);
}
