// Resources of the program's own module, found, loaded and locked here and
// nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The bytes of the resource `name` (a string name, not an integer ID) of
// `type` (RT_RCDATA, or a string type) in the program's executable, the
// module of Module.h. They belong to the module and stay valid for the life
// of the process; nothing is freed. A resource of 0 bytes gives an empty
// span. Raises EResNotFound(name) when the resource is missing or the system
// cannot load it.
std::span<const uint8_t> FindModuleResource(const char* name, const char* type);

// Like FindModuleResource, but empty where it would raise; never raises.
// For a resource the program may or may not carry.
std::optional<std::span<const uint8_t>> FindOptionalModuleResource(const char* name,
                                                                   const char* type);
