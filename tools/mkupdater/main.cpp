// mkupdater: makes an updater from the stub, a maker's content and identity.
//
// Exit status by cli::ExitStatusRule (tools/cli/RunTool.h). Every run packs
// the content as given; the output takes its name only once complete, an
// existing one is replaced only with -f, and no input is ever the output.
// --check runs the same checks and stops short of packing and writing
// (MakeCheck.h).
#include "banner/BannerLayout.h"
#include "codec/PayloadCheck.h"
#include "codec/PayloadEncoder.h"
#include "identity/IdentityFields.h"
#include "tools/cli/Failure.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/OptionParser.h"
#include "tools/cli/OutputFile.h"
#include "tools/cli/Stopwatch.h"
#include "tools/cli/ProgramPath.h"
#include "tools/cli/RunTool.h"
#include "tools/cli/ToolMain.h"
#include "tools/mkupdater/CertificateCheck.h"
#include "tools/mkupdater/IconCheck.h"
#include "tools/mkupdater/JsonReport.h"
#include "tools/mkupdater/MakeCheck.h"
#include "tools/mkupdater/MakerIdentity.h"
#include "tools/mkupdater/ProjectFile.h"
#include "tools/mkupdater/MakerOptions.h"
#include "tools/mkupdater/Refused.h"
#include "tools/mkupdater/Sha256.h"
#include "tools/mkupdater/Show.h"
#include "tools/mkupdater/Signing.h"
#include "tools/mkupdater/TextsFile.h"
#include "tools/mkupdater/UpdaterImage.h"
#include "tools/mkupdater/Utf8Path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace cli;

namespace {

constexpr char Usage[] = "usage: mkupdater [OPTIONS] CONTENT [OUT.exe]   (OUT: ./update.exe)\n"
                         "       mkupdater -p PROJECT [OPTIONS] [CONTENT [OUT.exe]]\n"
                         "       mkupdater --check [-p PROJECT] [OPTIONS] [CONTENT [OUT.exe]]\n"
                         "       mkupdater --print-project [--from UPDATER.exe] [OPTIONS] [CONTENT [OUT.exe]]\n"
                         "       mkupdater --show EXE | --print-texts | --help | --version\n";

constexpr char HelpBeforeIdentity[] =
    "\n"
    "Packs CONTENT, the file the updater writes into the game's directory, and\n"
    "writes it with the identity below into a copy of the stub: OUT.\n"
    "\n"
    "Version block (texts in UTF-8, stored for code page 932):\n"
    "  --product-version A.B.C.D  file and product version (required)\n"
    "  --company TEXT             CompanyName (the --maker-key)\n"
    "  --product TEXT             ProductName (the --product-title)\n"
    "  --description TEXT         FileDescription (the title and \" アップデーター\")\n"
    "  --copyright TEXT           LegalCopyright (none)\n"
    "  --icon FILE.ico            the program's icon (the stub's own)\n"
    // IdentityHelp() here: the names and the texts.
    ;

constexpr char HelpAfterIdentity[] =
    "A release in one file:\n"
    "  -p, --project FILE         every setting and text from FILE: UTF-8 \"key = value\"\n"
    "                             lines, the long options' names, content and out and\n"
    "                             the texts' keys; # after a space starts a comment,\n"
    "                             \"...\" quotes a value; file names relative to FILE.\n"
    "                             Options given as well override it\n"
    "  --print-project            write a project file of the options given, every\n"
    "                             text and each key's comment, to start from\n"
    "  --from UPDATER.exe         with --print-project: start from what that updater\n"
    "                             carries (its names, texts and version block)\n"
    "Signing (osslsigncode on PATH; the password from UPDATER_SIGN_PASSWORD):\n"
    "  --sign CERT.pfx            sign OUT and verify the signature\n"
    "  --timestamp URL            RFC 3161 timestamp server for the signature\n"
    "Other:\n"
    "  --show EXE                 print what the updater EXE carries and check that its\n"
    "                             payload decodes (exit 0 sound, 1 damaged)\n"
    "  --check                    every check of a make and its exit status, in a\n"
    "                             second; nothing is packed or written\n"
    "  --json                     the summary, or --show's report, as one JSON object\n"
    "  --stub FILE                the stub (default: update-stub.exe beside mkupdater,\n"
    "                             else the build tree's)\n"
    "  --allow-empty              accept an empty CONTENT: the updater empties the file\n"
    "  -f, --force                replace an existing OUT\n"
    "  -q, --quiet                no summary\n"
    "  -v, --verbose              also the steps and their times, on stderr\n"
    "  -V, --version              print the version\n"
    "  -h, --help                 print this help\n"
    "\n"
    "A value is given as --name VALUE or --name=VALUE, one that starts with - as\n"
    "--name=-VALUE. CONTENT - is standard input.\n"
    "OUT is written beside its name and renamed into place when complete, never\n"
    "over CONTENT, the stub, the icon, the texts, the project or the certificate.\n";

#ifndef MKUPDATER_BUILD_STUB
#define MKUPDATER_BUILD_STUB ""
#endif
constexpr char StubLeaf[] = "update-stub.exe";
constexpr uint64_t SmallFileLimit = 64u << 20;

struct Run {
    MakerOptions Options;
    std::string Texts;
    std::string Project;       // the project file, when there is one
    std::optional<FileId> ProjectId;
    TextLines ProjectTexts{};  // the line of each text it gives
    bool Force = false, Quiet = false, Verbose = false, AllowEmpty = false, Json = false;
    bool Check = false; // --check: every check of the make, nothing made
};

std::string DefaultStub() {
    const std::string beside = ProgramDirectory();
    if (!beside.empty() && std::filesystem::exists(PathOf(beside + "/" + StubLeaf)))
        return beside + "/" + StubLeaf;
    const std::string built = MKUPDATER_BUILD_STUB;
    if (!built.empty() && std::filesystem::exists(PathOf(built))) return built;
    return {};
}

std::string Absolute(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(PathOf(path), error);
    if (error) return path;
    return NameOf(absolute.lexically_normal());
}

// The version, from the project's one home (CMake's project(VERSION)), and
// the SHA-256 of the stub a make would use, to compare with the kit's.
void PrintVersion() {
    std::printf("mkupdater %s (payload %.4s, check record %.4s, identity %.4s %u)\n",
                MKUPDATER_VERSION, payload::SignatureText(payload::PackerSignature).data(),
                payload::SignatureText(payload::CheckSignature).data(),
                payload::SignatureText(IdentitySignature).data(), unsigned{IdentityVersion});
    const std::string stub = DefaultStub();
    if (stub.empty()) {
        std::printf("stub: none beside mkupdater or in the build tree (--stub names one)\n");
        return;
    }
    InputFile file(stub, false);
    const std::vector<uint8_t>& bytes = file.Bytes(SmallFileLimit);
    std::printf("stub: %s, SHA-256 %s\n", Absolute(stub).c_str(),
                Sha256Hex(Sha256Of(bytes.data(), bytes.size())).c_str());
}

// The run's inputs, each opened once so that what is checked is what is read.
struct Opened {
    std::unique_ptr<InputFile> Content, Stub, Icon, Texts, Certificate;
    TextLines Lines{};
    std::string Password;
};

// Set by Open and Read when an input file cannot be used (see Refused).
bool InputUnusable = false;

std::unique_ptr<InputFile> Open(const std::string& option, const std::string& path,
                                std::vector<std::string>& refusals) {
    try {
        return std::make_unique<InputFile>(path, true);
    } catch (const Failure& f) {
        refusals.push_back(option + ": " + f.File + ": " + f.Reason);
        InputUnusable = true;
        return nullptr;
    }
}

const std::vector<uint8_t>* Read(InputFile& file, const std::string& option,
                                 std::vector<std::string>& refusals) {
    try {
        return &file.Bytes(SmallFileLimit);
    } catch (const Failure& f) {
        refusals.push_back(option + ": " + f.File + ": " + f.Reason);
        InputUnusable = true;
        return nullptr;
    }
}

// Opens the texts file and sets the texts it gives.
void OpenTexts(Run& run, Opened& opened, std::vector<std::string>& refusals) {
    MakerOptions& s = run.Options;
    if (!run.Texts.empty() && (opened.Texts = Open("--texts", run.Texts, refusals))) {
        if (const auto* bytes = Read(*opened.Texts, "--texts", refusals)) {
            try {
                opened.Lines = ReadTexts(
                    std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                    s.Identity);
            } catch (const TextsError& e) {
                refusals.push_back("--texts: " + opened.Texts->Name() +
                                   (e.Line ? " line " + std::to_string(e.Line) + ":" : "") +
                                   " " + e.Reason);
            }
        }
    }
}

// Opens every file the options name and checks what can be checked before
// anything is made; raises Refused with every problem found.
Opened OpenInputs(Run& run) {
    std::vector<std::string> refusals = Refusals(run.Options);
    Opened opened;
    MakerOptions& s = run.Options;

    OpenTexts(run, opened, refusals);
    if (!s.Icon.empty() && (opened.Icon = Open("--icon", s.Icon, refusals)))
        if (const auto* bytes = Read(*opened.Icon, "--icon", refusals))
            if (const auto problem = IcoProblem(*bytes)) {
                refusals.push_back("--icon: " + opened.Icon->Name() + " " + *problem);
                InputUnusable = true;
            }
    if (!s.Certificate.empty()) {
        if ((opened.Certificate = Open("--sign", s.Certificate, refusals)))
            if (const auto* bytes = Read(*opened.Certificate, "--sign", refusals))
                if (const auto problem = CertificateProblem(*bytes)) {
                    refusals.push_back("--sign: " + opened.Certificate->Name() + " " + *problem);
                    InputUnusable = true;
                }
        if (const char* password = std::getenv(PasswordVariable))
            opened.Password = password;
        else
            refusals.push_back(std::string("--sign: ") + PasswordVariable +
                               " is not set; it holds the password of " + s.Certificate +
                               " (set it empty for a certificate without one)");
    }
    if (run.Options.Stub.empty()) run.Options.Stub = DefaultStub();
    if (run.Options.Stub.empty()) {
        refusals.push_back(std::string("--stub: none given, and no ") + StubLeaf +
                           " beside mkupdater or in the build tree");
        InputUnusable = true;
    } else {
        opened.Stub = Open("--stub", run.Options.Stub, refusals);
    }
    opened.Content = Open("CONTENT", run.Options.Content, refusals);
    if (run.Options.Out != "-" && !IdOfName(run.Options.Out)) {
        refusals.push_back("OUT: " + run.Options.Out + ": its directory does not exist");
        InputUnusable = true;
    }
    if (!refusals.empty()) throw Refused{refusals, InputUnusable};
    return opened;
}

// Warnings for banner lines the banner will not hold, as shown.
void WarnOfLongBanners(const Run& run, const Opened& opened, const Identity& identity) {
    for (const BannerLine& line : BannerLines) {
        const IdentityField field = line.Field;
        const auto width = BannerOverflow(identity[field]);
        if (!width) continue;
        const size_t fromTexts = opened.Lines[size_t(field)];
        const size_t fromProject = run.ProjectTexts[size_t(field)];
        const std::string where =
            fromTexts     ? opened.Texts->Name() + " line " + std::to_string(fromTexts) + ": "
            : fromProject ? run.Project + " line " + std::to_string(fromProject) + ": "
                          : "";
        std::fprintf(stderr,
                     "mkupdater: warning: %s%s is about %u pixels wide, more than the %u the "
                     "banner shows from x = %u; it will be cut off\n",
                     where.c_str(), std::string(KeyOf(field)).c_str(), *width,
                     BannerWidth - BannerLeft, BannerLeft);
    }
}

// What a run made, for its summary.
struct Made {
    std::string Content;
    size_t ContentSize;
    size_t Packed;
    std::string Exe;
    size_t ExeSize;
    std::string ContentSha256, ExeSha256;
    std::array<uint16_t, 4> Version;
    std::string SignedWith; // empty: not signed
};

// The summary: the files, the version, and every name the updater goes by,
// so that a slip in one shows before the updater reaches a player.
void PrintSummary(std::FILE* to, const Made& made, const MakerOptions& s) {
    char ratio[32] = "n/a";
    if (made.Packed != 0)
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      static_cast<double>(made.ContentSize) / static_cast<double>(made.Packed));
    const auto& v = made.Version;
    const MakerIdentity& id = s.Identity;
    std::fprintf(to, "content:   %s (%zu bytes)\n", made.Content.c_str(), made.ContentSize);
    std::fprintf(to, "  SHA-256: %s\n", made.ContentSha256.c_str());
    std::fprintf(to, "packed:    %zu bytes (ratio %s)\n", made.Packed, ratio);
    std::fprintf(to, "exe:       %s (%zu bytes)\n", made.Exe.c_str(), made.ExeSize);
    std::fprintf(to, "  SHA-256: %s\n", made.ExeSha256.c_str());
    std::fprintf(to, "version:   %u.%u.%u.%u\n", v[0], v[1], v[2], v[3]);
    std::fprintf(to, "company:   %s\n", s.Company.c_str());
    std::fprintf(to, "product:   %s\n", s.Product.c_str());
    std::fprintf(to, "description: %s\n", s.Description.c_str());
    std::fprintf(to, "looks in:  HKEY_CURRENT_USER\\Software\\%s\\%s, value %s\n",
                 id[IdentityField::MakerKeyName].c_str(), id[IdentityField::ProductTitle].c_str(),
                 id[IdentityField::InstallDirValueName].c_str());
    std::fprintf(to, "installs:  %s (into the game's directory)\n",
                 id[IdentityField::PayloadFileName].c_str());
    std::fprintf(to, "mutex:     %s\n", id[IdentityField::InstanceMutexName].c_str());
    if (!made.SignedWith.empty())
        std::fprintf(to, "signed:    yes, with %s (verified)\n", made.SignedWith.c_str());
    else
        std::fprintf(to, "signed:    no\n");
}

void Make(Run& run) {
    const Stopwatch clock;
    Opened opened = OpenInputs(run);
    const MakerOptions& s = run.Options;
    const auto step = [&](const char* what) {
        if (run.Verbose) std::fprintf(stderr, "mkupdater: %s (%.3f s)\n", what, clock.Seconds());
    };

    OutputRules rules{run.Force, true, {}};
    const std::pair<InputFile*, const char*> inputs[] = {
        {opened.Content.get(), "the content "},
        {opened.Stub.get(), "the stub "},
        {opened.Icon.get(), "the icon "},
        {opened.Texts.get(), "the texts "},
        {opened.Certificate.get(), "the certificate "}};
    for (const auto& [file, what] : inputs)
        if (file && file->Id()) rules.Taken.emplace_back(*file->Id(), what + file->Name());
    if (run.ProjectId) rules.Taken.emplace_back(*run.ProjectId, "the project " + run.Project);
    OutputFile::Check(run.Options.Out, rules);

    Identity identity;
    try {
        identity = EncodeIdentity(s.Identity);
    } catch (const EIdentityText& e) {
        throw Refused{{std::string(KeyOf(e.Field)) + ": " + e.what()}};
    }
    WarnOfLongBanners(run, opened, identity);

    pe::Image stub = [&] {
        const auto& bytes = opened.Stub->Bytes(uint64_t{1} << 31);
        try {
            return ReadStub(bytes);
        } catch (const pe::EPeError& e) {
            throw Failure{opened.Stub->Name(),
                          std::string("not a stub mkupdater can use: ") + e.what()};
        } catch (const EStubRefused& e) {
            throw Failure{opened.Stub->Name(), e.what()};
        }
    }();
    step("stub read");

    UpdaterParts parts;
    parts.Identity = SerializeIdentity(identity);
    parts.Version = {*ParseVersion(s.Version), s.Company, s.Product, s.Description, s.Copyright};
    if (opened.Icon) parts.Icon = opened.Icon->Bytes(SmallFileLimit);
    if (run.Check) {
        std::optional<SigningRequest> signing;
        if (opened.Certificate)
            signing = SigningRequest{opened.Certificate->Name(), opened.Password, s.Timestamp};
        const MakeCheck check = CheckMake(stub, parts, opened.Stub->Name(), *opened.Content,
                                          run.AllowEmpty, signing);
        step("checked");
        ReportMakeCheck(stdout, check,
                        run.Options.Content == "-" ? opened.Content->Name()
                                                   : Absolute(run.Options.Content),
                        run.Options.Out == "-" ? OutputName("-") : Absolute(run.Options.Out),
                        run.Quiet);
        return;
    }

    const std::vector<uint8_t>& content = opened.Content->Bytes(MaxEncodeInput);
    step("content read");
    RefuseEmptyContent(*opened.Content, content.size(), run.AllowEmpty);
    parts.Content = content;

    const auto version = parts.Version.Version;
    MadeUpdater made;
    try {
        made = MakeUpdater(stub, parts);
    } catch (const EPayloadError& e) {
        throw Failure{opened.Content->Name(), e.Message};
    } catch (const EPayloadTooLarge& e) {
        throw Failure{opened.Content->Name(), std::string(e.what()) + "; nothing was written"};
    } catch (const pe::EPeError& e) {
        throw Failure{opened.Stub->Name(), e.what()};
    }
    const auto packed = static_cast<size_t>(made.PayloadSize);
    std::vector<uint8_t> image = std::move(made.Image);
    step("content packed and resources written");
    if (opened.Certificate) {
        image = SignImage(image, {opened.Certificate->Name(), opened.Password, s.Timestamp});
        step("signed and verified");
    }

    OutputFile out(run.Options.Out, rules);
    try {
        out.Stream().WriteBuffer(image.data(), static_cast<int32_t>(image.size()));
    } catch (const EWriteError&) {
        throw Failure{out.Name(), "write error: " + SystemReason(errno)};
    }
    out.Commit();
    step("written");
    if (run.Quiet) return;

    const std::string contentName = run.Options.Content == "-" ? opened.Content->Name()
                                                                 : Absolute(run.Options.Content);
    const std::string outName = run.Options.Out == "-" ? out.Name() : Absolute(run.Options.Out);
    std::FILE* summary = run.Options.Out == "-" ? stderr : stdout;
    const Sha256Digest contentSha256 = Sha256Of(content.data(), content.size());
    const std::string signedWith = opened.Certificate ? Absolute(s.Certificate) : "";
    if (run.Json) {
        WriteMadeReport(image, outName, {contentName, content.size(), contentSha256, signedWith},
                        summary);
        return;
    }
    PrintSummary(summary,
                 {contentName, content.size(), packed, outName, image.size(),
                  Sha256Hex(contentSha256), Sha256Hex(Sha256Of(image.data(), image.size())),
                  version, signedWith},
                 s);
}

// The options without a value and those about the run, then one for each
// setting (OptionKeys, from ValueOptionsFrom on).
enum Option : size_t {
    HelpOption,
    VersionOption,
    PrintTextsOption,
    PrintProjectOption,
    ForceOption,
    QuietOption,
    VerboseOption,
    AllowEmptyOption,
    CheckOption,
    JsonOption,
    ProjectOption,
    TextsOption,
    FromOption,
    ValueOptionsFrom
};

const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const OptionKey& k : OptionKeys) n.push_back("--" + std::string(k.Key));
        return n;
    }();
    static const std::vector<OptionSpec> table = [] {
        std::vector<OptionSpec> t = {
            {"--help", 'h'},          {"--version", 'V'}, {"--print-texts"},
            {"--print-project"},      {"--force", 'f'},   {"--quiet", 'q'},
            {"--verbose", 'v'},       {"--allow-empty"},  {"--check"},
            {"--json"},
            {"--project", 'p', true},
            {"--texts", 0, true},     {"--from", 0, true},
        };
        for (size_t i = 0; i < OptionKeys.size(); ++i)
            if (!OptionKeys[i].Operand) t.push_back({names[i], 0, true});
        return t;
    }();
    return table;
}

// The entry of OptionKeys a command-line option sets; nullptr for the others.
const OptionKey* SettingOf(size_t option) {
    if (option < ValueOptionsFrom) return nullptr;
    return &OptionKeys[option - ValueOptionsFrom];
}

int Main(const std::vector<std::string>& args) {
    if (const auto shown = RunShowCommand(args)) return *shown;
    const CommandLine line = ParseCommandLine(OptionTable(), args);
    // --help and --version whatever else is given; the first of them counts.
    for (const GivenOption& o : line.Options) {
        if (o.Index == HelpOption) {
            std::fputs(Usage, stdout);
            std::fputs((HelpBeforeIdentity + IdentityHelp() + HelpAfterIdentity).c_str(), stdout);
            std::fputs(ExitStatusRule, stdout);
            return 0;
        }
        if (o.Index == VersionOption) {
            PrintVersion();
            return 0;
        }
    }
    if (line.Has(PrintTextsOption)) {
        std::fputs(WriteTexts(DefaultMakerIdentity()).c_str(), stdout);
        return 0;
    }

    Run run;
    Sources sources;
    if (const auto from = line.Value(FromOption)) {
        if (!line.Has(PrintProjectOption)) throw UsageError{"--from belongs to --print-project"};
        if (line.Has(ProjectOption)) throw UsageError{"--from and --project both give a project"};
        if (from->empty()) throw UsageError{"--from needs a file name"};
        ReadFromUpdater(*from, run.Options, sources);
    }
    if (const auto project = line.Value(ProjectOption)) {
        if (project->empty()) throw UsageError{"--project needs a file name"};
        ReadProjectFile(*project, run.Options, sources);
        run.Project = *project;
        run.ProjectId = sources.ProjectId;
        run.ProjectTexts = sources.Project.Texts;
    }
    for (const GivenOption& o : line.Options) {
        switch (o.Index) {
        case ForceOption: run.Force = true; break;
        case QuietOption: run.Quiet = true, run.Verbose = false; break;
        case VerboseOption: run.Verbose = true, run.Quiet = false; break;
        case AllowEmptyOption: run.AllowEmpty = true; break;
        case CheckOption: run.Check = true; break;
        case JsonOption: run.Json = true; break;
        case TextsOption:
            if (o.Value.empty()) throw UsageError{"--texts needs a file name"};
            run.Texts = o.Value;
            break;
        default:
            if (const OptionKey* key = SettingOf(o.Index)) {
                if (key->File && o.Value.empty())
                    throw UsageError{o.Spelling + " needs a file name"};
                key->Of(run.Options) = o.Value;
                sources.CommandLine[static_cast<size_t>(key - OptionKeys.data())] = true;
            }
        }
    }
    if (line.Operands.size() > 2) throw UsageError{"too many operands"};
    const std::pair<size_t, const char*> operands[] = {{OptionKeys.size() - 2, "CONTENT"},
                                                       {OptionKeys.size() - 1, "OUT"}};
    for (size_t i = 0; i < line.Operands.size(); ++i) {
        const auto [key, what] = operands[i];
        if (line.Operands[i].empty()) throw UsageError{std::string(what) + " is empty"};
        OptionKeys[key].Of(run.Options) = line.Operands[i];
        sources.CommandLine[key] = true;
    }

    if (run.Check && run.Json)
        throw UsageError{"--check reports in text; --json is a make's or --show's"};
    if (line.Has(PrintProjectOption)) {
        if (run.Check) throw UsageError{"--check checks a make; --print-project makes none"};
        Opened opened;
        std::vector<std::string> refusals;
        OpenTexts(run, opened, refusals);
        if (!refusals.empty()) throw Refused{refusals, InputUnusable};
        // Nothing is written that -p would refuse, nor a line the file cannot hold.
        const std::string textsFrom = !run.Texts.empty() ? opened.Texts->Name()
                                      : line.Value(FromOption) ? *line.Value(FromOption)
                                                               : "";
        if (auto unwritable = UnwritableValues(run.Options, sources.Givens(), textsFrom);
            !unwritable.empty())
            throw Refused{Located(unwritable, sources)};
        std::fputs(WriteProject(run.Options, sources.Givens()).c_str(), stdout);
        return 0;
    }
    if (run.Options.Content.empty())
        throw UsageError{sources.ProjectName.empty()
                             ? "no CONTENT given"
                             : "no CONTENT given, on the command line or as content in " +
                                   sources.ProjectName};
    if (run.Options.Out.empty()) run.Options.Out = "update.exe";
    RefuseMissingNames(sources);
    DefaultVersionTexts(run.Options, sources.Givens());
    try {
        Make(run);
    } catch (const Refused& r) {
        throw Refused{Located(r.Reasons, sources), r.InputUnusable};
    }
    return 0;
}

} // namespace

int ToolMain(int argc, char** argv) {
    return RunTool("mkupdater", Usage, argc, argv, [](const std::vector<std::string>& args) {
        try {
            return Main(args);
        } catch (const Refused& r) {
            for (const std::string& reason : r.Reasons)
                std::fprintf(stderr, "mkupdater: %s\n", reason.c_str());
            // The hint only where an option of the command line was refused.
            bool options = false;
            for (const std::string& reason : r.Reasons)
                options = options || (reason.starts_with("--") && !reason.starts_with("--texts: "));
            std::fputs(options && !r.InputUnusable
                           ? "mkupdater: nothing was written (mkupdater --help lists the options)\n"
                           : "mkupdater: nothing was written\n",
                       stderr);
            return r.InputUnusable ? 1 : 2;
        }
    });
}
