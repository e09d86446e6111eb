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
#include "tools/cli/RunTool.h"
#include "tools/mkupdater/MakerIdentity.h"
#include "tools/mkupdater/UpdaterImage.h"

#include <string>
#include <vector>

namespace {

constexpr char Usage[] = "usage: mkidentity OUT\n"
                         "       mkidentity --version-block OUT\n"
                         "writes the default identity record (the stub's RCDATA IDENTITY) to OUT,\n"
                         "or the stub's version block (its RT_VERSION resource)\n";

int Run(const std::vector<std::string>& args) {
    const bool versionBlock = args.size() == 2 && args[0] == "--version-block";
    if ((args.size() != 1 && !versionBlock) || args.back().empty() || args.back()[0] == '-')
        throw cli::UsageError{args.empty() ? "no OUT given" : "one OUT, a file name"};
    const std::vector<uint8_t> record =
        versionBlock ? UpdaterVersionResource(DefaultVersionBlock()).Data
                     : SerializeIdentity(EncodeIdentity(DefaultMakerIdentity()));
    cli::OutputFile out(args.back(), {true, false, {}});
    try {
        out.Stream().WriteBuffer(record.data(), static_cast<int32_t>(record.size()));
    } catch (const Exception&) {
        throw cli::Failure{out.Name(), "write error: " + out.WriteError()};
    }
    out.Commit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return cli::RunTool("mkidentity", Usage, argc, argv, Run);
}
