// A release kept as one file (mkupdater --project FILE): every setting and
// every text in the texts file's syntax, UTF-8 "key = value" lines,
//
//     product-version = 1.2.0.0
//     maker-key = Kobo
//     content = data/scenario.mbl
//     banner-1 = 『{title}』をお買い求めいただき…
//
// with the keys of OptionKeys and TextKeys. File names are relative to the
// project file. It never holds the certificate's password.
#pragma once

#include "tools/cli/FileIdentity.h"
#include "tools/mkupdater/MakerOptions.h"
#include "tools/mkupdater/TextsFile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The line each key of a project came from (0: not given).
struct ProjectLines {
    std::array<size_t, OptionKeys.size()> Options{};
    TextLines Texts{};
};

// A file name of the project that names nothing, or an out whose folder is
// missing: refused at its line as the other refusals are, but it is a file
// the run cannot use (exit 1, as on the command line).
struct ProjectFileMissing : TextsError {};

// Sets what the project `content` gives in `options`; a relative file name
// is taken from `directory`, the project file's. Raises TextsError for the
// first line refused: unknown key, key given twice, a password, a relative
// file name that names nothing, and every refusal of the texts file.
ProjectLines ReadProject(std::string_view content, const std::string& directory,
                         MakerOptions& options);

// What a project file of `options` could not hold, or -p would refuse, each
// with the message of a make: "--company: holds a control character", a
// bad product-version, a name's rule (a device name, a character outside
// code page 932), a text's ("caption: …", said of `textsFrom` when it is
// set). The names and the product-version `given` does not mark are left
// to fill in, not refused.
std::vector<std::string> UnwritableValues(const MakerOptions& options, const GivenKeys& given,
                                         const std::string& textsFrom);

// A project file holding `options` and every text, each key after its
// one-line comment. The names `given` does not mark are left empty, as
// are content and out when they are: to be filled in.
std::string WriteProject(const MakerOptions& options, const GivenKeys& given);

// Where each setting of a run came from, for messages and for --print-project.
struct Sources {
    std::string ProjectName; // empty: no project
    std::optional<cli::FileId> ProjectId; // the project file, which OUT may never be
    ProjectLines Project;
    std::array<bool, OptionKeys.size()> CommandLine{};
    std::array<bool, OptionKeys.size()> From{}; // given by the updater of --from

    bool Given(size_t key) const {
        return CommandLine[key] || From[key] || Project.Options[key] != 0;
    }
    GivenKeys Givens() const {
        GivenKeys given{};
        for (size_t i = 0; i < given.size(); ++i) given[i] = Given(i);
        return given;
    }
};

// Reads the project file `name` into `options` and `sources`. Raises
// Refused (tools/mkupdater/Refused.h) for a line refused, cli::Failure for a
// file that cannot be read.
void ReadProjectFile(const std::string& name, MakerOptions& options, Sources& sources);

// A refusal of a setting a project gave, "--company: is empty", said of its
// line: "release.txt line 4: company: is empty".
std::vector<std::string> Located(const std::vector<std::string>& refusals, const Sources& sources);

// A project names the product it updates: raises Refused when a name is
// left to the stub's default.
void RefuseMissingNames(const Sources& sources);

// The options a made updater carries, for --print-project --from: its
// names, texts and version block, into `options`; what it was made from
// (the content, the icon file, the certificate) is not in it. Raises
// cli::Failure for a file that is no updater.
void ReadFromUpdater(const std::string& name, MakerOptions& options, Sources& sources);
