// The desktop's scale factor as X11 desktops tell it, as a whole number by
// the desktop hosts' one rule (host/desktop/window_scale.h): rounded to the
// nearest whole number, halves up, at least 1. Pure functions: the desktop host
// reads the settings, these decide.
#pragma once

#include <string_view>

// The scale GDK_SCALE asks for, a plain decimal number: 2 is 2, 1.5 is 2,
// 1.49 is 1. Anything else (empty, 0, negative, not a plain decimal number,
// trailing garbage, inf, nan, a whole part beyond the range of an int)
// counts as 1.
int ScaleFromGdkScale(std::string_view value);

// The scale the X resource Xft.dpi asks for: its DPI over 96 (144, the 150 %
// of a desktop's settings, is 2), a fraction of a dpi ignored. Malformed
// values as for GDK_SCALE count as 1.
int ScaleFromXftDpi(std::string_view value);

// The scale the desktop asks for: GDK_SCALE's value when it is set and not
// empty, else Xft.dpi's when there is one, else 1.
int DesktopScaleFrom(const char* gdkScale, const char* xftDpi);
