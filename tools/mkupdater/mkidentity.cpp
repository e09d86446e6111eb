// mkidentity OUT: writes the default identity record, the one the stub is
// built with (the defaults of identity/IdentityFields.def in code page 932,
// {title} replaced).
//
// Exit status 0 on success, 1 when the file cannot be written, 2 on bad usage.
// OUT is replaced whether it exists or not (it is a build's product), but
// only once the new record is complete.
#include "identity/IdentityRecord.h"
#include "tools/cli/Failure.h"
#include "tools/cli/OutputFile.h"
#include "tools/mkupdater/MakerIdentity.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    cli::ProgramName = "mkidentity";
    cli::RemoveTemporariesOnSignals();
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fputs("usage: mkidentity OUT\n"
                   "writes the default identity record (the stub's RCDATA IDENTITY) to OUT\n",
                   stderr);
        return 2;
    }
    try {
        const std::vector<uint8_t> record =
            SerializeIdentity(EncodeIdentity(DefaultMakerIdentity()));
        cli::OutputFile out(argv[1], {true, false, {}});
        try {
            out.Stream().WriteBuffer(record.data(), static_cast<int32_t>(record.size()));
        } catch (const Exception&) {
            throw cli::Failure{out.Name(), "write error: " + cli::SystemReason(errno)};
        }
        out.Commit();
        return 0;
    } catch (const cli::Failure& f) {
        std::fprintf(stderr, "mkidentity: %s: %s\n", f.File.c_str(), f.Reason.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkidentity: %s\n", e.what());
    }
    return 1;
}
