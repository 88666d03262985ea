// Message boxes on the X11 desktop: the program's own box (box_picture.h,
// drawn into a window of its own, so its Japanese shows as the game shows
// it), a box drawn with the X server's core font as the fallback where the
// game's fonts are missing, stderr always; and the box of a crashed copy,
// shown by a fresh process of the program. Each box opens an X connection
// of its own (x11_box_window.h). The system message box and the crashed
// copy's box are declared with what every desktop platform gives its entry
// (host/desktop/platform.h).
#pragma once

#include <string>

#include "host/desktop/platform.h"
#include "host/host.h"
#include "host/x11/x11_connection.h"

// Writes caption and text to stderr, then shows the box, owned by the X
// window `parent` and centred on its monitor when it is not 0. Works with
// or without a window or a display; returns once the box is dismissed.
void ShowBox(XWindow parent, const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon);
