// Sends a window a flood of key presses and releases, as fast as the X
// server takes them: each key is the letter q, sent to the window directly
// (the window need not have the focus). Usage: xflood <window id> <count>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xflood <window id> <count>\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const long count = std::atol(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xflood: cannot open the display\n");
    return 2;
  }
  XEvent ev{};
  ev.xkey.display = display;
  ev.xkey.window = window;
  ev.xkey.root = DefaultRootWindow(display);
  ev.xkey.same_screen = True;
  ev.xkey.keycode = XKeysymToKeycode(display, XK_q);
  for (long i = 0; i < count; ++i) {
    ev.xkey.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, &ev);
    ev.xkey.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, &ev);
    if (i % 1000 == 999) XSync(display, False);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
