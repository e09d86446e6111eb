// Scaling a layout given in one DPI's pixels to another DPI's.
//
// A form description gives its positions, sizes and font heights in the
// pixels of its PixelsPerInch (96: 100% on Windows). The program declares
// itself DPI-aware in its manifest, so the system neither stretches its
// windows nor lies about their size: at 120, 144 or 192 DPI the form itself
// lays its controls out larger, and draws with larger fonts.
#pragma once

// `value` in pixels at `fromPpi`, in pixels at `toPpi`: Windows' MulDiv,
// rounded to the nearest and a half away from zero, so a negative font
// height scales like a positive one; -1 when the result overflows. At equal
// DPIs, `value` itself.
int ScaleByPpi(int value, int toPpi, int fromPpi);

// The DPI the system lays out and draws at for a DPI-aware program when it
// starts (the primary display's; Wine's LogPixels setting); 96 when it
// cannot be read.
int SystemPixelsPerInch();
