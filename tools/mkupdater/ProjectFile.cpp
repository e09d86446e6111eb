#include "tools/mkupdater/ProjectFile.h"

#include "identity/IdentityFields.h"
#include "tools/cli/Failure.h"
#include "tools/cli/InputFile.h"
#include "tools/mkupdater/Refused.h"
#include "tools/mkupdater/Show.h"
#include "tools/mkupdater/Signing.h"
#include "tools/mkupdater/Utf8Path.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

using namespace cli;

namespace {

// A project is a page of text: far larger is no project file.
constexpr uint64_t ProjectFileLimit = 64u << 20;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The file a project in `directory` means by `name`: its names are relative
// to the project file.
std::string FromProject(const std::string& directory, const std::string& name) {
    if (name.empty() || name == "-" || directory.empty() || PathOf(name).is_absolute())
        return name;
    return NameOf((PathOf(directory) / PathOf(name)).lexically_normal());
}

bool Exists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(PathOf(name), error);
}

// What a relative file name of the project names, checked when it is read so
// that the message can name the line; the inputs must exist, and OUT's directory.
std::optional<std::string> MissingFile(const OptionKey& key, const std::string& given,
                                       const std::string& name) {
    if (name.empty() || name == "-" || PathOf(given).is_absolute()) return std::nullopt;
    if (key.Key == "out") {
        const std::string directory = NameOf(PathOf(name).parent_path());
        if (directory.empty() || Exists(directory)) return std::nullopt;
        return Quoted(given) + ": its directory " + Quoted(directory) + " does not exist";
    }
    if (Exists(name)) return std::nullopt;
    return Quoted(given) + " names nothing: " + Quoted(name) +
           " does not exist (file names are relative to the project file)";
}

// "release.txt line 4: ", or "release.txt " for the file as a whole.
std::string Where(const InputFile& file, const TextsError& e) {
    return file.Name() + (e.Line ? " line " + std::to_string(e.Line) + ": " : " ");
}

} // namespace

void ReadProjectFile(const std::string& name, MakerOptions& options, Sources& sources) {
    InputFile file(name, true);
    const auto& bytes = file.Bytes(ProjectFileLimit);
    sources.ProjectName = name;
    sources.ProjectId = file.Id();
    try {
        sources.Project = ReadProject(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            NameOf(PathOf(name).parent_path()), options);
    } catch (const ProjectFileMissing& e) {
        throw Refused{{Where(file, e) + e.Reason}, true};
    } catch (const TextsError& e) {
        throw Refused{{Where(file, e) + e.Reason}};
    }
}

std::vector<std::string> Located(const std::vector<std::string>& refusals,
                                 const Sources& sources) {
    std::vector<std::string> located;
    for (const std::string& refusal : refusals) {
        std::string said = refusal;
        for (size_t i = 0; i < OptionKeys.size(); ++i) {
            const std::string option = "--" + std::string(OptionKeys[i].Key) + ": ";
            const size_t line = sources.Project.Options[i];
            if (refusal.starts_with(option) && line != 0 && !sources.CommandLine[i])
                said = sources.ProjectName + " line " + std::to_string(line) + ": " +
                       std::string(OptionKeys[i].Key) + ": " + refusal.substr(option.size());
        }
        located.push_back(said);
    }
    return located;
}

void RefuseMissingNames(const Sources& sources) {
    std::vector<std::string> missing;
    for (size_t i = 0; i < OptionKeys.size(); ++i) {
        if (!OptionKeys[i].Name || sources.Given(i)) continue;
        const std::string key(OptionKeys[i].Key);
        missing.push_back(sources.ProjectName.empty()
                              ? "--" + key + " is missing; every name and the product-version "
                                             "are the maker's own (none comes from the stub)"
                              : sources.ProjectName + ": " + key +
                                    " is missing; a project gives every name and the "
                                    "product-version (none comes from the stub)");
    }
    if (!missing.empty()) throw Refused{missing};
}

namespace {

// The record holds the texts as shown, the product title in them where they
// had {title}: it stands for the title again, which shows the same.
void TitleBackToPlaceholder(MakerIdentity& identity) {
    const std::string& title = identity[IdentityField::ProductTitle];
    const std::string placeholder(reinterpret_cast<const char*>(TitlePlaceholder.data()),
                                  TitlePlaceholder.size());
    for (size_t field = 0; field < IdentityFieldCount && !title.empty(); ++field) {
        if (IsNameField(IdentityField(field))) continue;
        std::string& text = identity.Fields[field];
        for (size_t at = text.find(title); at != std::string::npos;
             at = text.find(title, at + placeholder.size()))
            text.replace(at, title.size(), placeholder);
    }
}

} // namespace

void ReadFromUpdater(const std::string& name, MakerOptions& s, Sources& sources) {
    InputFile file(name, true);
    const std::vector<uint8_t>& bytes = file.Bytes(uint64_t{4} << 30);
    UpdaterFacts facts;
    try {
        facts = ReadUpdater(bytes, false);
    } catch (const pe::EPeError& e) {
        throw Failure{file.Name(), std::string("not an updater: ") + e.what()};
    }
    // The stub's own names, asked for by name: its identity and texts, but
    // not its version block, which is the maker's (made from the names when
    // left out) nor its version.
    // A stub, as ReadStub takes one: an identity, no payload, no signature.
    const bool stub = facts.Identity && !facts.PayloadSize && !facts.Signed;
    if (!stub && (!facts.Identity || !facts.Version || !facts.PayloadSize)) {
        std::string why = facts.Damage.empty() ? "it is no updater" : facts.Damage.front();
        throw Failure{file.Name(), "carries no identity, version block and payload to start a "
                                   "project from: " + why};
    }
    s.Identity = *facts.Identity;
    TitleBackToPlaceholder(s.Identity);
    for (size_t i = 0; i < OptionKeys.size(); ++i)
        if (OptionKeys[i].Name && OptionKeys[i].Key != "product-version") sources.From[i] = true;
    if (stub) {
        std::fprintf(stderr,
                     "mkupdater: %s: a stub: its names are the stub's own product's; "
                     "product-version, content and out are to fill in\n",
                     file.Name().c_str());
        return;
    }
    s.Version = VersionText(facts.Version->Version);
    s.Company = facts.Version->Company;
    s.Product = facts.Version->Product;
    s.Description = facts.Version->Description;
    s.Copyright = facts.Version->Copyright;
    for (const std::string_view key : {"product-version", "company", "product", "description",
                                       "copyright"})
        sources.From[static_cast<size_t>(FindSettingKey(key) - OptionKeys.data())] = true;
    std::fprintf(stderr,
                 "mkupdater: %s: its icon is not in the project (give icon = FILE.ico for one of "
                 "your own)%s; content and out are to fill in\n",
                 file.Name().c_str(),
                 facts.Signed ? ", nor its certificate (give sign = CERT.pfx)" : "");
}

ProjectLines ReadProject(std::string_view content, const std::string& directory,
                         MakerOptions& options) {
    ProjectLines lines;
    const auto setting = [&](size_t line, const std::string& key, const std::string& value) {
        if (key == "password")
            throw TextsError{line, std::string("a project never holds the certificate's "
                                               "password: set ") +
                                       PasswordVariable + " for the run that signs"};
        const OptionKey* known = FindSettingKey(key);
        if (!known)
            throw TextsError{line, "unknown key " + Quoted(key) +
                                       " (mkupdater --print-project writes every key)"};
        const size_t index = static_cast<size_t>(known - OptionKeys.data());
        if (lines.Options[index] != 0)
            throw TextsError{line, key + " is given twice, first on line " +
                                       std::to_string(lines.Options[index])};
        std::string name = value;
        if (known->File && HasControl(value))
            throw TextsError{line, key + ": holds a control character"};
        if (known->File) {
            name = FromProject(directory, value);
            if (const auto missing = MissingFile(*known, value, name)) {
                // A file that is not there, or OUT's missing folder, is a
                // file the run cannot use, as on the command line.
                throw ProjectFileMissing{{line, key + ": " + *missing}};
            }
        }
        known->Of(options) = name;
        lines.Options[index] = line;
    };
    lines.Texts = ReadTexts(content, options.Identity, setting);
    return lines;
}

std::vector<std::string> UnwritableValues(const MakerOptions& options, const GivenKeys& given,
                                         const std::string& textsFrom) {
    std::vector<std::string> refusals;
    // The refusals of a make, of the values given: the names and the
    // product-version not given are left to fill in.
    for (const std::string& refusal : Refusals(options)) {
        bool left = false;
        for (size_t i = 0; i < OptionKeys.size(); ++i)
            if (!given[i] && refusal.starts_with("--" + std::string(OptionKeys[i].Key) + ": "))
                left = true;
        if (!left) refusals.push_back(refusal);
    }
    MakerOptions values = options;
    for (size_t i = 0; i < OptionKeys.size(); ++i)
        if (OptionKeys[i].File && given[i] && HasControl(OptionKeys[i].Of(values)))
            refusals.push_back("--" + std::string(OptionKeys[i].Key) +
                               ": holds a control character");
    const std::string from = textsFrom.empty() ? "" : textsFrom + ": ";
    for (const IdentityFieldInfo& info : IdentityFields) {
        if (info.Kind != FieldKind::Text) continue;
        const std::string& text = options.Identity[info.Field];
        if (auto problem = TextProblem(text); problem || (problem = PlaceholderProblem(text)))
            refusals.push_back(from + std::string(info.Key) + ": " + *problem);
    }
    return refusals;
}

std::string WriteProject(const MakerOptions& options, const GivenKeys& given) {
    std::string out =
        "# A release of the updater, for mkupdater --project FILE: UTF-8 lines\n"
        "# \"key = value\"; # after a space starts a comment, and a value that holds\n"
        "# \" #\" or spaces at its ends is in double quotes (\\\" a quote, \\\\ a\n"
        "# backslash). File names are relative to this file; options on the command\n"
        "# line override it. Every name (product-title, maker-key, dir-value,\n"
        "# file-name, mutex) and product-version must be given.\n"
        "# The signing password is never here: mkupdater reads it from ";
    out += std::string(PasswordVariable) + ".\n";
    MakerOptions values = options;
    for (size_t i = 0; i < OptionKeys.size(); ++i) {
        const OptionKey& k = OptionKeys[i];
        if (k.Key == "product-title") out += "\n# What the updater looks for and writes.\n";
        if (k.Key == "sign") out += "\n# How it is made.\n";
        if (k.Key == "product-version") out += "\n# The version block.\n";
        const bool empty = (k.Name || k.Operand) && !given[i];
        std::string about(k.About);
        if (empty) about += k.Name ? " (to be given)" : " (to fill in)";
        // A version text left out stays out, so that it follows the names
        // when they change.
        const bool madeFromNames =
            !given[i] && (k.Key == "company" || k.Key == "product" || k.Key == "description");
        out += "# " + about + "\n" + (madeFromNames ? "# " : "") +
               WrittenLine(k.Key, empty || madeFromNames ? "" : k.Of(values));
    }
    out += "\n# The window's texts. {title} stands for the product title; each must be\n"
           "# encodable in code page 932 (Shift-JIS).\n";
    for (const IdentityFieldInfo& info : IdentityFields)
        if (info.Kind == FieldKind::Text)
            out += "# " + std::string(info.About) + "\n" +
                   WrittenLine(info.Key, options.Identity[info.Field]);
    return out;
}
