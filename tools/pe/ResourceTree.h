// The resource directory: the three-level tree (type, name, language) that
// .rsrc holds, read from an image and written anew.
#pragma once

#include "tools/pe/Headers.h"
#include "tools/pe/PeImage.h"

#include <cstdint>
#include <vector>

namespace pe {

// The resources of the tree whose root is at `rootRva`, in directory order,
// their data where it lies in `file`. Every offset is checked against the
// section that holds the root; a loop, a shared directory, a tree deeper or
// shallower than three levels, or more data than the file holds raise
// EPeError.
std::vector<ResourceView> ReadResourceTree(const uint8_t* file, size_t size,
                                           const Headers& headers, uint32_t rootRva);

// The contents of a resource section placed at `sectionRva`: the directories
// sorted as the loader's binary search expects (named entries first, by their
// upper-case names, then ids ascending), the data entries, the names and the
// data, each datum aligned to 8 bytes. The order of `resources` does not
// matter. Two resources with the same type, name (compared as the loader
// does, ignoring case) and language raise EPeError.
//
// `appended`, one of `resources`, has its data written after the section's
// end by the caller: the section holds its data entry, at *appendedEntry,
// with its code page but neither its address nor its size.
std::vector<uint8_t> BuildResourceSection(const std::vector<Resource>& resources,
                                          uint32_t sectionRva,
                                          const Resource* appended = nullptr,
                                          size_t* appendedEntry = nullptr);

} // namespace pe
