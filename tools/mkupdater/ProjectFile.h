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

#include "tools/mkupdater/MakerOptions.h"
#include "tools/mkupdater/TextsFile.h"

#include <array>
#include <string>
#include <string_view>

// The line each key of a project came from (0: not given).
struct ProjectLines {
    std::array<size_t, OptionKeys.size()> Options{};
    TextLines Texts{};
};

// A file name of the project that names nothing: refused at its line as the
// other refusals are, but it is a file the run cannot use (exit 1, as for a
// missing file named on the command line).
struct ProjectFileMissing : TextsError {};

// Sets what the project `content` gives in `options`; a relative file name
// is taken from `directory`, the project file's. Raises TextsError for the
// first line refused: unknown key, key given twice, a password, a relative
// file name that names nothing, and every refusal of the texts file.
ProjectLines ReadProject(std::string_view content, const std::string& directory,
                         MakerOptions& options);

// A project file holding `options` and every text, each key after its
// one-line comment. The names `given` does not mark are left empty, as
// are content and out when they are: to be filled in.
std::string WriteProject(const MakerOptions& options,
                         const std::array<bool, OptionKeys.size()>& given);
