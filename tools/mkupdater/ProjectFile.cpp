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

std::string Line(std::string_view key, const std::string& value) {
    return std::string(key) + (value.empty() ? " =\n" : " = " + value + "\n");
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
    if (sources.ProjectName.empty()) return;
    std::vector<std::string> missing;
    for (size_t i = 0; i < OptionKeys.size(); ++i)
        if (OptionKeys[i].Name && !sources.Given(i))
            missing.push_back(sources.ProjectName + ": " + std::string(OptionKeys[i].Key) +
                              " is missing; a project gives every name and the "
                              "product-version (no stub's default)");
    if (!missing.empty()) throw Refused{missing};
}

void ReadFromUpdater(const std::string& name, MakerOptions& s, Sources& sources) {
    InputFile file(name, true);
    const std::vector<uint8_t>& bytes = file.Bytes(uint64_t{4} << 30);
    UpdaterFacts facts;
    try {
        facts = ReadUpdater(bytes, false);
    } catch (const pe::EPeError& e) {
        throw Failure{file.Name(), std::string("not an updater: ") + e.what()};
    }
    if (!facts.Identity || !facts.Version || !facts.PayloadSize) {
        std::string why = facts.Damage.empty() ? "it is no updater" : facts.Damage.front();
        throw Failure{file.Name(), "carries no identity, version block and payload to start a "
                                   "project from: " + why};
    }
    s.Identity = *facts.Identity;
    // The record holds the texts as shown, the product title in them where
    // they had {title}: it stands for the title again, which shows the same.
    const std::string& title = s.Identity[IdentityField::ProductTitle];
    const std::string placeholder(reinterpret_cast<const char*>(TitlePlaceholder.data()),
                                  TitlePlaceholder.size());
    for (size_t field = 0; field < IdentityFieldCount && !title.empty(); ++field) {
        if (IsNameField(IdentityField(field))) continue;
        std::string& text = s.Identity.Fields[field];
        for (size_t at = text.find(title); at != std::string::npos;
             at = text.find(title, at + placeholder.size()))
            text.replace(at, title.size(), placeholder);
    }
    const auto& v = facts.Version->Version;
    s.Version = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
                "." + std::to_string(v[3]);
    s.Company = facts.Version->Company;
    s.Product = facts.Version->Product;
    s.Description = facts.Version->Description;
    s.Copyright = facts.Version->Copyright;
    for (size_t i = 0; i < OptionKeys.size(); ++i)
        if (OptionKeys[i].Name) sources.From[i] = true;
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
        if (known->File) {
            name = FromProject(directory, value);
            if (const auto missing = MissingFile(*known, value, name)) {
                // OUT's folder is refused as on the command line; an input
                // that is not there is a file the run cannot use.
                if (known->Key == "out") throw TextsError{line, key + ": " + *missing};
                throw ProjectFileMissing{{line, key + ": " + *missing}};
            }
        }
        known->Of(options) = name;
        lines.Options[index] = line;
    };
    lines.Texts = ReadTexts(content, options.Identity, setting);
    return lines;
}

std::string WriteProject(const MakerOptions& options,
                         const std::array<bool, OptionKeys.size()>& given) {
    std::string out =
        "# A release of the updater, for mkupdater --project FILE: UTF-8 lines\n"
        "# \"key = value\"; # starts a comment. File names are relative to this file;\n"
        "# options on the command line override it. Every name (product-title,\n"
        "# maker-key, dir-value, file-name, mutex) and product-version must be given.\n"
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
        out += "# " + about + "\n" + Line(k.Key, empty ? "" : k.Of(values));
    }
    out += "\n# The window's texts. {title} stands for the product title; each must be\n"
           "# encodable in code page 932 (Shift-JIS).\n";
    for (const IdentityFieldInfo& info : IdentityFields)
        if (info.Kind == FieldKind::Text)
            out += "# " + std::string(info.About) + "\n" +
                   Line(info.Key, options.Identity[info.Field]);
    return out;
}
