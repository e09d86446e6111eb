// mkupdater --check: every check of a make (keys, names, texts, icon, stub,
// the content, the certificate and its password), short of packing the
// content and writing OUT, so that a project is checked in a second at any
// content size. The checks before it are the make's own code (main.cpp's
// Make runs them, then branches here); this is what a check does in place of
// packing, signing and writing: it builds and signs an updater of an empty
// payload, and keeps nothing.
#pragma once

#include "tools/cli/InputFile.h"
#include "tools/mkupdater/Signing.h"
#include "tools/mkupdater/UpdaterImage.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The content's refusal that a make and a check share: an empty CONTENT
// without --allow-empty. Raises cli::Failure naming `content`.
void RefuseEmptyContent(const cli::InputFile& content, uint64_t size, bool allowEmpty);

struct MakeCheck {
    uint64_t ContentSize = 0;
    uint64_t Limit = 0;        // the payload the stub can carry
    uint64_t SafeContent = 0;  // content up to this size fits, whatever it holds
    bool SizeDecided = false;  // the content is within SafeContent
    std::string Certificate;   // empty: no signing
};

// Checks what the make would do with `stub`, `parts` (its Content unset)
// and `content`, which is opened but not read: a regular file's size is
// taken as it is, standard input is read for it. The payload's size is
// decided where the content is within what fits whatever it holds; above
// that only packing can tell, and SizeDecided is false. The updater is
// built with an empty payload, so that the icon and the resources are
// written as in the make, and signed as the make signs it with `signing`,
// its timestamp server left out. Raises cli::Failure as the make would.
MakeCheck CheckMake(const pe::Image& stub, UpdaterParts parts, const std::string& stubName,
                    cli::InputFile& content, bool allowEmpty,
                    const std::optional<SigningRequest>& signing);

// The check's report on `to` (unless `quiet`), naming the content and the
// OUT a make would write; a size it could not decide is warned of on stderr
// even with `quiet`.
void ReportMakeCheck(std::FILE* to, const MakeCheck& check, const std::string& content,
                     const std::string& out, bool quiet);
