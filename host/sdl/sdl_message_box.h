// Message boxes on the SDL desktop: the program's own box (box_picture.h,
// drawn into a window of its own, so its Japanese shows as the game shows
// it), SDL's box as the fallback, stderr always; and the box of a crashed
// copy, shown by a fresh process of the program.
#pragma once

#include <string>

#include "host/host.h"

struct SDL_Window;  // SDL's own, kept out of the entry's sight

// Writes caption and text to stderr, then shows the box, owned by `parent`
// when there is one. Works with or without a window or a display.
void ShowBox(SDL_Window* parent, const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon);

// The same without a window: for start-up failures before or after the host.
void ShowSystemMessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon);

// The box of a copy that died of a fatal signal (host/posix/fatal_fault.h)
// is shown by a fresh process of the program: true when this process is
// one. The entry asks this before anything else.
bool FaultBoxRequested();
// Shows that box and returns the exit code (0), also when it cannot be shown.
int RunFaultBox();
