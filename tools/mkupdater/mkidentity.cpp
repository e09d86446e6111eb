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
#include "tools/cli/RunTool.h"
#include "tools/mkupdater/MakerIdentity.h"

#include <string>
#include <vector>

namespace {

constexpr char Usage[] = "usage: mkidentity OUT\n"
                         "writes the default identity record (the stub's RCDATA IDENTITY) to OUT\n";

int Run(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        throw cli::UsageError{args.empty() ? "no OUT given" : "one OUT, a file name"};
    const std::vector<uint8_t> record = SerializeIdentity(EncodeIdentity(DefaultMakerIdentity()));
    cli::OutputFile out(args[0], {true, false, {}});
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
