// What the X11 desktop says about itself: Xft.dpi, the window manager and
// its frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/x11/x11_connection.h"

// The scale the desktop asks for (desktop_scale.h's DesktopScaleFrom):
// GDK_SCALE, else the Xft.dpi of `d`'s resources.
int DesktopScaleOf(Display* d);

// True when a window manager that follows the desktop conventions runs: it
// names its check window on the root window, and the check window names
// itself. A check window left behind by one that has gone counts as none.
bool WindowManagerRunning(Display* d);

// The frame a window manager puts around `w`, in device pixels, as it
// says in _NET_FRAME_EXTENTS. Asked for before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS): waits at most `timeoutMicros` for the
// answer. Nothing when there is none.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
std::optional<FrameExtents> RequestFrameExtents(Display* d, XWindow w, int64_t timeoutMicros);
// The frame as the property says it now.
std::optional<FrameExtents> FrameExtentsOf(Display* d, XWindow w);

