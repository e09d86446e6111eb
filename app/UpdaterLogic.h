// The updater window's arithmetic and the target-path rule, kept pure so
// they can be tested apart from the window.
#pragma once

#include "classlib/AnsiString.h"

#include <cstdint>
#include <string>

// The origin that centres a window of `windowSize` on a screen of
// `screenSize` along one axis: the halved difference, truncated toward
// zero, so a window larger than the screen gets a negative origin.
int CentredOrigin(int screenSize, int windowSize);

// The banner's colour for `row` of a banner `height` rows high: blue only,
// ((height - row) * 255 / height) in the blue byte of 0x00BBGGRR, so 255 in
// the top row falling to 255 / height (rounded down, at least 1 for heights
// up to 255) in the last.
int32_t BannerRowColor(int row, int height);

// The file the update writes: `gameDir` and `fileName` joined by one "\"
// unless `gameDir` already ends in a separator ("\" or "/") or is empty (an
// empty directory means "not installed" and is never joined). In UTF-16,
// where a character whose code page 932 form ends in 0x5C (ソ, 表) is no
// separator.
std::wstring TargetPath(const std::wstring& gameDir, const std::wstring& fileName);

// The exit code of a run that got past the single-instance guard: 2 when an
// update was started and did not complete, or when an error reached the
// program's entry; 0 for the normal ends (the update made, the window closed
// without starting, the game not installed).
int RunExitCode(bool updateStarted, bool updateCompleted, bool errorReachedEntry);
