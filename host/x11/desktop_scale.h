// The desktop's scale factor as X11 desktops tell it, and the whole-number
// scale a window of a given size can take on a screen. Pure functions: the
// SDL host reads the settings and the screen, these decide.
#pragma once

#include <string_view>

// The scale GDK_SCALE asks for, read as GTK reads it: a whole number, or a
// fractional one rounded down (2.5 is 2). Anything else (empty, 0, negative,
// not a plain decimal number, trailing garbage, inf, nan, beyond the range of
// an int) counts as 1.
int ScaleFromGdkScale(std::string_view value);

// The scale the X resource Xft.dpi asks for: 96 dpi for each step, a couple
// of dpi below a whole step still counting as that step (190 is 2), a
// fraction of a dpi ignored. Malformed values as for GDK_SCALE count as 1.
int ScaleFromXftDpi(std::string_view value);

// The largest whole k <= `requested` for which a client area of
// baseWidth*k x baseHeight*k fits inside limitWidth x limitHeight; 1 when
// there is none (or `requested` is below 1). Never overflows.
int FitScale(int requested, int baseWidth, int baseHeight, int limitWidth, int limitHeight);
