// The names the updater's file replacement (classlib/win32/FileReplacement.h)
// gives the new file it writes beside the target, and the names earlier
// versions gave theirs: the files it removes as its own leftovers, and so the
// names a maker's target file may not take (identity/NameRules.cpp).
#pragma once

namespace replacement {

// A new file is this prefix and a lower-case hexadecimal count of as few
// digits as the count needs ("~upd", "~upd0" ... "~updf", "~upd00" ...);
// any file so named, in either case, is a leftover of an earlier run.
constexpr char NewFilePrefix[] = "~upd";

// Earlier versions named the new file after the target: its name, this
// suffix and, from the second on, a decimal count.
constexpr char OldNewFileSuffix[] = ".~upd";

} // namespace replacement
