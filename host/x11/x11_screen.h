// The X screen's monitors as RandR tells them, and their changes (a new
// resolution, a projector plugged in): noted as the connection reads them,
// for the window to be fitted again.
#pragma once

#include <optional>

#include "host/x11/x11_connection.h"

// Asks the server to tell of changes of the screen and its monitors, and
// notes them as the connection reads them. False when RandR is missing.
bool WatchScreenChanges(Display* d);
// True once after the screen or a monitor changed.
bool TakeScreenChange();
// The monitors are kept (on the watched connection) until a change is read;
// this has them asked for again at the next question all the same.
void ForgetMonitors();

// The part of the monitor that holds (x, y), or is nearest to it, that
// windows may cover (less the desktop's panels, _NET_WORKAREA), as the
// server says now, on any connection; nothing without RandR.
// X makes no window wider or higher than this: its coordinates are 16-bit.
inline constexpr int kLargestXWindow = 32767;

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};
std::optional<ScreenRect> MonitorRoomAt(Display* d, int x, int y);
// The whole of that monitor, and its refresh rate (0 when unknown).
std::optional<ScreenRect> MonitorAt(Display* d, int x, int y);
double MonitorRefreshHz(Display* d, int x, int y);
