#include "tools/mkupdater/ProjectFile.h"

#include "identity/IdentityFields.h"
#include "tools/mkupdater/Signing.h"
#include "tools/mkupdater/Utf8Path.h"

#include <filesystem>
#include <system_error>

namespace {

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

} // namespace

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
