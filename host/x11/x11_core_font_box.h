// The box where the game's fonts are missing: the same window and the same
// ways to end it as the program's own box (x11_box_window.h), its text
// drawn with the X server's core font, as a font set of the locale where
// the locale allows (Japanese then shows as far as the server has glyphs
// for it), else with "fixed" alone. Lines as written, none wrapped; an OK
// button below them.
#pragma once

#include <string>

#include "host/x11/x11_box_window.h"

// Shows the box on `box`'s connection (Open) until it is dismissed. False,
// with nothing shown, when the server has no font to draw it with.
bool ShowCoreFontBox(X11BoxWindow& box, XWindow parent, const std::string& captionUtf8,
                     const std::string& textUtf8, bool endSignalsDismiss);
