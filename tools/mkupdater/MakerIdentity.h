// The identity as the maker gives it: UTF-8 texts, the defaults until an
// option or the texts file changes one, and {title} still standing for the
// product title. Encoded once everything is known.
#pragma once

#include "identity/IdentityRecord.h"

#include <array>
#include <stdexcept>
#include <string>

struct MakerIdentity {
    std::array<std::string, IdentityFieldCount> Fields;

    const std::string& operator[](IdentityField f) const { return Fields[size_t(f)]; }
    std::string& operator[](IdentityField f) { return Fields[size_t(f)]; }
};

// The defaults of identity/IdentityFields.def.
MakerIdentity DefaultMakerIdentity();

// mkupdater's help on the identity: each name's option and each text's key,
// with what it is and its default, as identity/IdentityFields.def has them.
std::string IdentityHelp();

// A field as the updater shows it: in a text of the window every {title}
// becomes the product title; a name is returned as it is.
std::string Shown(const MakerIdentity& identity, IdentityField field);

// A character code page 932 cannot encode, or invalid UTF-8, in `Field`.
class EIdentityText : public std::runtime_error {
public:
    EIdentityText(IdentityField field, const std::string& reason)
        : std::runtime_error(reason), Field(field) {}
    IdentityField Field;
};

// Every field as shown, in code page 932. Raises EIdentityText; the checks of
// the options and the texts file have already refused what would fail here.
Identity EncodeIdentity(const MakerIdentity& identity);
