#include "host/x11/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <ctime>

std::optional<std::string> XftDpi() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  std::optional<std::string> dpi;
  if (const char* value = XGetDefault(display, "Xft", "dpi")) dpi = value;
  XCloseDisplay(display);
  return dpi;
}

namespace {

int (*gPreviousErrorHandler)(Display*, XErrorEvent*) = nullptr;
int IgnoreBadWindow(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  return gPreviousErrorHandler ? gPreviousErrorHandler(d, e) : 0;
}

}  // namespace

bool WindowManagerRunning(Display* d) {
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const auto checkWindowOf = [&](Window w) -> Window {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == 0 &&
        data) {
      if (type == XA_WINDOW && format == 32 && items == 1) found = *reinterpret_cast<Window*>(data);
      XFree(data);
    }
    return found;
  };
  // A check window that no longer exists means "no window manager", not the
  // end of the program.
  XSync(d, False);
  gPreviousErrorHandler = XSetErrorHandler(IgnoreBadWindow);
  const Window wm = checkWindowOf(DefaultRootWindow(d));
  const bool running = wm != 0 && checkWindowOf(wm) == wm;
  XSync(d, False);
  XSetErrorHandler(gPreviousErrorHandler);
  return running;
}

int XWindowDepth(Display* d, XWindow w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(d, w, &a) ? a.depth : 0;
}

bool XEventsAfterReading(Display* d) { return XEventsQueued(d, QueuedAfterReading) > 0; }
bool XEventsAlready(Display* d) { return XEventsQueued(d, QueuedAlready) > 0; }

bool WaitForX(Display* d, int64_t timeoutMicros) {
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  timespec ts{static_cast<time_t>(timeoutMicros / 1000000), static_cast<long>(timeoutMicros % 1000000) * 1000};
  if (ppoll(&p, 1, timeoutMicros < 0 ? nullptr : &ts, nullptr) < 0 && errno != EINTR) return false;
  return !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}
