// Message boxes on the SDL desktop: the program's own box (box_picture.h,
// drawn into a window of its own, so its Japanese shows as the game shows
// it), SDL's box as the fallback, stderr always; and the box of a crashed
// copy, shown by a fresh process of the program. The system message box and
// the crashed copy's box are declared with what every desktop platform
// gives its entry (host/desktop/platform.h).
#pragma once

#include <string>

#include "host/desktop/platform.h"
#include "host/host.h"

struct SDL_Window;  // SDL's own, kept out of the entry's sight

// Writes caption and text to stderr, then shows the box, owned by `parent`
// when there is one. Works with or without a window or a display.
void ShowBox(SDL_Window* parent, const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon);
