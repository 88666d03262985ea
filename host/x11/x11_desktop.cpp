/*
 * Asks the X server and the environment about the desktop: its scale, whether a window manager is
 * running, and the frame around a window. The window manager and frame answers are window
 * properties, each checked for type, format and length before use. WindowManagerRunning swaps the
 * process-wide error handler for the length of its check, while RequestFrameExtents sends a
 * message to the root window and polls for the property.
 */
#include "host/x11/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "host/posix/clock.h"
#include "host/x11/desktop_scale.h"

int DesktopScaleOf(Display* d) {
  const char* gdk = std::getenv("GDK_SCALE");
  // A non-empty GDK_SCALE passes null for the dpi, so the resource is looked up only when the
  // variable is unset or empty.
  return DesktopScaleFrom(gdk, gdk && gdk[0] ? nullptr : XGetDefault(d, "Xft", "dpi"));
}

namespace {

int (*gPreviousErrorHandler)(Display*, XErrorEvent*) = nullptr;
// Swallows BadWindow alone; other errors go on to the handler that was installed before.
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
      // Xlib hands format 32 items over as longs, even where a long is 64 bits, so the data can be
      // read as a Window.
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
  // If the root names a window that is gone, the second lookup gives 0, which differs from wm, so
  // the result is false.
  const bool running = wm != 0 && checkWindowOf(wm) == wm;
  XSync(d, False);
  XSetErrorHandler(gPreviousErrorHandler);
  return running;
}

namespace {

std::optional<FrameExtents> ReadFrameExtents(Display* d, XWindow w, unsigned long extents) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<FrameExtents> found;
  if (XGetWindowProperty(d, w, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &after, &data) == 0 &&
      data) {
    if (type == XA_CARDINAL && format == 32 && items == 4) {
      const long* v = reinterpret_cast<const long*>(data);
      // Checked as longs before narrowing to int. One value outside 0 to 9999 discards all four.
      const auto ok = [](long x) { return x >= 0 && x < 10000; };
      if (ok(v[0]) && ok(v[1]) && ok(v[2]) && ok(v[3]))
        found = FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                             static_cast<int>(v[3])};
    }
    XFree(data);
  }
  return found;
}

}  // namespace

std::optional<FrameExtents> FrameExtentsOf(Display* d, XWindow w) {
  return ReadFrameExtents(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False));
}

std::optional<FrameExtents> RequestFrameExtents(Display* d, XWindow w, int64_t timeoutMicros) {
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  if (std::optional<FrameExtents> known = ReadFrameExtents(d, w, extents)) return known;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  ev.xclient.format = 32;
  // Sent to the root with the substructure masks, which is how a window manager receives requests
  // from clients.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(d);
  // The answer is the property, set on the window: looked at now and then
  // rather than through events, which the window's own reading takes.
  const int64_t until = MonotonicMicros() + timeoutMicros;
  for (;;) {
    XSync(d, False);
    if (std::optional<FrameExtents> got = ReadFrameExtents(d, w, extents)) return got;
    // Tested after the read, so even a timeout of 0 gets one look at the property.
    if (MonotonicMicros() >= until) return std::nullopt;
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
}
