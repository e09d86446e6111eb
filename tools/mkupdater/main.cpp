// mkupdater: makes an updater from the stub, a maker's content and identity.
//
// Exit status 0 on success, 1 when a run fails (the stub or an input cannot
// be used, the output cannot be written, signing fails), 2 on bad usage or a
// refused option. Every run packs the content as given; the output takes its
// name only once complete, an existing one is replaced only with -f, and no
// input is ever the output.
#include "codec/PayloadCheck.h"
#include "codec/PayloadEncoder.h"
#include "tools/cli/Failure.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/OutputFile.h"
#include "tools/cli/Stopwatch.h"
#include "tools/cli/ProgramPath.h"
#include "tools/cli/RunTool.h"
#include "tools/cli/ToolMain.h"
#include "tools/mkupdater/MakerIdentity.h"
#include "tools/mkupdater/Settings.h"
#include "tools/mkupdater/Show.h"
#include "tools/mkupdater/Signing.h"
#include "tools/mkupdater/TextsFile.h"
#include "tools/mkupdater/UpdaterImage.h"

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
                         "       mkupdater --show EXE | --print-texts | --help | --version\n";

constexpr char HelpBeforeIdentity[] =
    "\n"
    "Packs CONTENT, the file the updater writes into the game's directory, and\n"
    "writes it with the identity below into a copy of the stub: OUT.\n"
    "\n"
    "Version block (texts in UTF-8, stored for code page 932):\n"
    "  --product-version A.B.C.D  file and product version (1.0.0.0)\n"
    "  --company TEXT             CompanyName (Talvane)\n"
    "  --product TEXT             ProductName (クォルリス)\n"
    "  --description TEXT         FileDescription (クォルリス アップデーター)\n"
    "  --copyright TEXT           LegalCopyright (none)\n"
    "  --icon FILE.ico            the program's icon (the stub's own)\n"
    // IdentityHelp() here: the names and the texts.
    ;

constexpr char HelpAfterIdentity[] =
    "Signing (osslsigncode on PATH; the password from UPDATER_SIGN_PASSWORD):\n"
    "  --sign CERT.pfx            sign OUT and verify the signature\n"
    "  --timestamp URL            RFC 3161 timestamp server for the signature\n"
    "Other:\n"
    "  --show EXE                 print what the updater EXE carries and check that its\n"
    "                             payload decodes (exit 0 sound, 1 damaged)\n"
    "  --stub FILE                the stub (default: update-stub.exe beside mkupdater,\n"
    "                             else the build tree's)\n"
    "  -f, --force                replace an existing OUT\n"
    "  -q, --quiet                no summary\n"
    "  -v, --verbose              also the steps and their times, on stderr\n"
    "  -V, --version              print the version\n"
    "  -h, --help                 print this help\n"
    "\n"
    "A value is given as --name VALUE or --name=VALUE. CONTENT - is standard input.\n"
    "OUT is written beside its name and renamed into place when complete, never\n"
    "over CONTENT, the stub, the icon, the texts or the certificate.\n"
    "Exit status: 0 success, 1 failed run, 2 bad usage or a refused option.\n";

#ifndef MKUPDATER_BUILD_STUB
#define MKUPDATER_BUILD_STUB ""
#endif
constexpr char StubLeaf[] = "update-stub.exe";
constexpr uint64_t SmallFileLimit = 64u << 20;

// Refused options: each "what: why", all reported. A file that cannot be
// read as one (missing, a directory, a FIFO, a device) makes the run a
// failed one, exit 1, as in paypack; the other refusals are bad usage, 2.
struct Refused {
    std::vector<std::string> Reasons;
    bool InputUnusable = false;
};

struct Run {
    UpdaterSettings Settings;
    std::string Texts, Stub, Content, Out = "update.exe";
    bool Force = false, Quiet = false, Verbose = false;
};

void PrintVersion() {
    std::printf("mkupdater %s (payload %.4s, check record %.4s, identity %.4s %u)\n",
                MKUPDATER_VERSION, payload::SignatureText(payload::PackerSignature).data(),
                payload::SignatureText(payload::CheckSignature).data(),
                payload::SignatureText(IdentitySignature).data(), unsigned{IdentityVersion});
}

// Names are UTF-8 on every system; a path made from a plain string would be
// read in the ANSI code page on Windows.
std::filesystem::path PathOf(const std::string& name) {
    return std::u8string(name.begin(), name.end());
}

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
    const std::u8string name = absolute.lexically_normal().u8string();
    return {name.begin(), name.end()};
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

// Opens every file the options name and checks what can be checked before
// anything is made; raises Refused with every problem found.
Opened OpenInputs(Run& run) {
    std::vector<std::string> refusals = Refusals(run.Settings);
    Opened opened;
    UpdaterSettings& s = run.Settings;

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
    if (!s.Icon.empty() && (opened.Icon = Open("--icon", s.Icon, refusals)))
        if (const auto* bytes = Read(*opened.Icon, "--icon", refusals))
            if (const auto problem = IcoProblem(*bytes))
                refusals.push_back("--icon: " + opened.Icon->Name() + " " + *problem);
    if (!s.Certificate.empty()) {
        if ((opened.Certificate = Open("--sign", s.Certificate, refusals)))
            if (const auto* bytes = Read(*opened.Certificate, "--sign", refusals))
                if (const auto problem = CertificateProblem(*bytes))
                    refusals.push_back("--sign: " + opened.Certificate->Name() + " " + *problem);
        if (const char* password = std::getenv(PasswordVariable))
            opened.Password = password;
        else
            refusals.push_back(std::string("--sign: ") + PasswordVariable +
                               " is not set; it holds the password of " + s.Certificate +
                               " (set it empty for a certificate without one)");
    }
    if (run.Stub.empty()) run.Stub = DefaultStub();
    if (run.Stub.empty())
        refusals.push_back(std::string("--stub: none given, and no ") + StubLeaf +
                           " beside mkupdater or in the build tree");
    else
        opened.Stub = Open("--stub", run.Stub, refusals);
    opened.Content = Open("CONTENT", run.Content, refusals);
    if (run.Out != "-" && !IdOfName(run.Out))
        refusals.push_back("OUT: " + run.Out + ": its directory does not exist");
    if (!refusals.empty()) throw Refused{refusals, InputUnusable};
    return opened;
}

// Warnings for banner lines the banner will not hold, as shown.
void WarnOfLongBanners(const Opened& opened, const Identity& identity) {
    for (size_t line = 0; line < 5; ++line) {
        const auto field = static_cast<IdentityField>(size_t(IdentityField::Banner1) + line);
        const auto width = BannerOverflow(identity[field]);
        if (!width) continue;
        const size_t from = opened.Lines[size_t(field)];
        const std::string where =
            from ? opened.Texts->Name() + " line " + std::to_string(from) + ": " : "";
        std::fprintf(stderr,
                     "mkupdater: warning: %s%s is about %u pixels wide, more than the %u the "
                     "banner shows from x = %u; it will be cut off\n",
                     where.c_str(), std::string(KeyOf(field)).c_str(), *width,
                     BannerWidth - BannerLeft, BannerLeft);
    }
}

void Make(Run& run) {
    const Stopwatch clock;
    Opened opened = OpenInputs(run);
    const UpdaterSettings& s = run.Settings;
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
    OutputFile::Check(run.Out, rules);

    Identity identity;
    try {
        identity = EncodeIdentity(s.Identity);
    } catch (const EIdentityText& e) {
        throw Refused{{std::string(KeyOf(e.Field)) + ": " + e.what()}};
    }
    WarnOfLongBanners(opened, identity);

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

    const std::vector<uint8_t>& content = opened.Content->Bytes(MaxEncodeInput);
    step("content read");
    UpdaterParts parts;
    parts.Content = content;
    parts.Identity = SerializeIdentity(identity);
    parts.Version = {*ParseVersion(s.Version), s.Company, s.Product, s.Description, s.Copyright};
    if (opened.Icon) parts.Icon = opened.Icon->Bytes(SmallFileLimit);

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

    OutputFile out(run.Out, rules);
    try {
        out.Stream().WriteBuffer(image.data(), static_cast<int32_t>(image.size()));
    } catch (const EWriteError&) {
        throw Failure{out.Name(), "write error: " + SystemReason(errno)};
    }
    out.Commit();
    step("written");
    if (run.Quiet) return;

    const auto& v = version;
    char ratio[32] = "n/a";
    if (packed != 0)
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      static_cast<double>(content.size()) / static_cast<double>(packed));
    const std::string contentName =
        run.Content == "-" ? opened.Content->Name() : Absolute(run.Content);
    const std::string outName = run.Out == "-" ? out.Name() : Absolute(run.Out);
    std::FILE* summary = run.Out == "-" ? stderr : stdout;
    std::fprintf(summary, "content:   %s (%zu bytes)\n", contentName.c_str(), content.size());
    std::fprintf(summary, "packed:    %zu bytes (ratio %s)\n", packed, ratio);
    std::fprintf(summary, "exe:       %s (%zu bytes)\n", outName.c_str(), image.size());
    std::fprintf(summary, "version:   %u.%u.%u.%u\n", v[0], v[1], v[2], v[3]);
    std::fprintf(summary, "installs:  %s (into the game's directory)\n",
                 s.Identity[IdentityField::PayloadFileName].c_str());
    if (opened.Certificate)
        std::fprintf(summary, "signed:    yes, with %s (verified)\n",
                     Absolute(s.Certificate).c_str());
    else
        std::fprintf(summary, "signed:    no\n");
}

int Main(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "--show") {
        if (args.size() != 2) throw UsageError{"--show takes one EXE and nothing else"};
        return ShowUpdater(args[1]);
    }
    Run run;
    UpdaterSettings& s = run.Settings;
    MakerIdentity& id = s.Identity;
    struct ValueOption {
        const char* Name;
        std::string* Value;
        bool Given = false;
    };
    ValueOption values[] = {
        {"--product-version", &s.Version},
        {"--company", &s.Company},
        {"--product", &s.Product},
        {"--description", &s.Description},
        {"--copyright", &s.Copyright},
        {"--icon", &s.Icon},
        {"--product-title", &id[IdentityField::ProductTitle]},
        {"--maker-key", &id[IdentityField::MakerKeyName]},
        {"--dir-value", &id[IdentityField::InstallDirValueName]},
        {"--file-name", &id[IdentityField::PayloadFileName]},
        {"--mutex", &id[IdentityField::InstanceMutexName]},
        {"--sign", &s.Certificate},
        {"--timestamp", &s.Timestamp},
        {"--texts", &run.Texts},
        {"--stub", &run.Stub},
    };
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "--help") {
            std::fputs(Usage, stdout);
            std::fputs((HelpBeforeIdentity + IdentityHelp() + HelpAfterIdentity).c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            PrintVersion();
            return 0;
        }
        if (arg == "--print-texts") {
            std::fputs(WriteTexts(DefaultMakerIdentity()).c_str(), stdout);
            return 0;
        }
        if (arg == "--force") {
            run.Force = true;
            continue;
        }
        if (arg == "--quiet" || arg == "--verbose") {
            run.Quiet = arg == "--quiet";
            run.Verbose = arg == "--verbose";
            continue;
        }
        bool matched = false;
        for (ValueOption& option : values) {
            const std::string name = option.Name;
            std::optional<std::string> value;
            if (arg == name) {
                if (i + 1 == args.size()) throw UsageError{name + " needs a value"};
                value = args[++i];
            } else if (arg.starts_with(name + "=")) {
                value = arg.substr(name.size() + 1);
            } else {
                continue;
            }
            if (option.Given) throw UsageError{name + " given twice"};
            option.Given = matched = true;
            *option.Value = *value;
            break;
        }
        if (matched) continue;
        if (arg[1] == '-') throw UsageError{"unknown option '" + arg + "'"};
        // Single-letter flags, which may be joined: -fq.
        for (size_t k = 1; k < arg.size(); ++k) {
            switch (arg[k]) {
            case 'h':
                std::fputs(Usage, stdout);
                std::fputs((HelpBeforeIdentity + IdentityHelp() + HelpAfterIdentity).c_str(), stdout);
                return 0;
            case 'V':
                PrintVersion();
                return 0;
            case 'f':
                run.Force = true;
                break;
            case 'q':
                run.Quiet = true, run.Verbose = false;
                break;
            case 'v':
                run.Verbose = true, run.Quiet = false;
                break;
            default:
                throw UsageError{"unknown option '-" + std::string(1, arg[k]) + "'"};
            }
        }
    }
    if (operands.empty()) throw UsageError{"no CONTENT given"};
    if (operands.size() > 2) throw UsageError{"too many operands"};
    for (const ValueOption& option : values)
        if (option.Given && option.Value->empty() &&
            (option.Value == &run.Texts || option.Value == &run.Stub || option.Value == &s.Icon ||
             option.Value == &s.Certificate))
            throw UsageError{std::string(option.Name) + " needs a file name"};
    run.Content = operands[0];
    if (operands.size() == 2) run.Out = operands[1];
    if (run.Out.empty()) throw UsageError{"OUT is empty"};
    Make(run);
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
            std::fputs("mkupdater: nothing was written (mkupdater --help lists the options)\n",
                       stderr);
            return r.InputUnusable ? 1 : 2;
        }
    });
}
