// The updater a maker gets: a copy of the stub with the maker's payload, its
// check record, the identity record, the version block and (when given) the
// icon written into its resources. Everything else of the stub (the
// manifest, the form description, its code) stays as it is.
#pragma once

#include "tools/pe/PeImage.h"
#include "tools/pe/ResourceBuilders.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct UpdaterParts {
    std::vector<uint8_t> Payload;
    std::vector<uint8_t> Check;
    std::vector<uint8_t> Identity;
    pe::VersionInfo Version;
    std::optional<std::vector<uint8_t>> Icon; // an .ico file; none: the stub's icon stays
};

// A stub that mkupdater does not write into: one without IDENTITY, a signed one.
class EStubRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stub, parsed and checked: raises pe::EPeError for a file that is not
// an image it can rewrite, EStubRefused for one it must not.
pe::Image ReadStub(std::vector<uint8_t> stub);

// The updater's bytes: the same stub and parts give the same bytes. Raises
// pe::EPeError (an icon file the builders refuse among the reasons). The
// parts are taken, so that the payload is not copied.
std::vector<uint8_t> MakeUpdater(const pe::Image& stub, UpdaterParts parts);
