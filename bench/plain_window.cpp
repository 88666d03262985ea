// The floor of a start-up: a plain-Xlib window of the game's size that
// opens the display, maps itself, fills one rectangle where the title
// screen's last line stands (cyan, as bench/startwatch looks for it) and
// then waits in poll() on the X connection until it is ended (SIGTERM) or its
// window is closed. What the game's exec -> title is compared with.
//
// Usage: plain_window
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "plain_window: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 640, 432, 0, 0, BlackPixel(d, screen));
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom close = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w, &close, 1);
  XSelectInput(d, w, ExposureMask);
  XMapWindow(d, w);
  const GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, 0x00FFFF);
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == Expose && e.xexpose.count == 0) XFillRectangle(d, w, gc, 176, 306, 200, 18);
      if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == close) return 0;
    }
    XFlush(d);
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, -1) < 0) return 1;
  }
}
