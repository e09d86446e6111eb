// The check of an icon file given with --icon, before anything is made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Why the bytes of an .ico file are not one (no icon header, no images, an
// image outside the file or neither a bitmap nor PNG); nullopt for an icon.
std::optional<std::string> IcoProblem(const std::vector<uint8_t>& bytes);
