// mkidentity OUT: writes the default identity record, the one the stub is
// built with (the defaults of identity/IdentityFields.def in code page 932,
// {title} replaced).
// mkidentity --version-block OUT: writes the stub's version block, the
// default product's, made as mkupdater makes a maker's.
//
// Exit status 0 on success, 1 when the file cannot be written, 2 on bad usage.
// OUT is replaced whether it exists or not (it is a build's product), but
// only once the new record is complete.
#include "identity/IdentityRecord.h"
#include "tools/cli/Failure.h"
#include "tools/cli/OutputFile.h"
#include "tools/mkupdater/MakerIdentity.h"
#include "tools/mkupdater/UpdaterImage.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    cli::ProgramName = "mkidentity";
    cli::RemoveTemporariesOnSignals();
    const bool versionBlock = argc == 3 && std::string(argv[1]) == "--version-block";
    const char* name = argv[argc - 1];
    if ((argc != 2 && !versionBlock) || name[0] == '\0' || name[0] == '-') {
        std::fputs("usage: mkidentity OUT\n"
                   "       mkidentity --version-block OUT\n"
                   "writes the default identity record (the stub's RCDATA IDENTITY) to OUT,\n"
                   "or the stub's version block (its RT_VERSION resource)\n",
                   stderr);
        return 2;
    }
    try {
        const std::vector<uint8_t> record =
            versionBlock ? UpdaterVersionResource(DefaultVersionBlock()).Data
                         : SerializeIdentity(EncodeIdentity(DefaultMakerIdentity()));
        cli::OutputFile out(name, {true, false, {}});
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
