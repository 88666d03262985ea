// Sends a window a flood of key presses and releases, as fast as the X
// server takes them or at a given rate: each key is the letter q, or the key
// of the keysym named (Shift_L, Caps_Lock ...), sent to the window directly
// (the window need not have the focus). Keysyms may alternate: "Shift_L,q".
// Usage: xflood <window id> <count> [keysym[,keysym...]] [keys per second]
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: xflood <window id> <count> [keysym[,keysym...]] [keys per second]\n");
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
  std::vector<KeyCode> keys;
  std::stringstream names(argc > 3 ? argv[3] : "q");
  for (std::string name; std::getline(names, name, ',');) {
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
      std::fprintf(stderr, "xflood: no key for '%s'\n", name.c_str());
      return 2;
    }
    keys.push_back(code);
  }
  const long perSecond = argc > 4 ? std::atol(argv[4]) : 0;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (long i = 0; i < count; ++i) {
    ev.xkey.keycode = keys[static_cast<size_t>(i) % keys.size()];
    if (perSecond > 0) {
      // Key i is due i / perSecond seconds after the start.
      const long long due = start.tv_sec * 1000000000LL + start.tv_nsec + i * 1000000000LL / perSecond;
      const timespec at{static_cast<time_t>(due / 1000000000LL), static_cast<long>(due % 1000000000LL)};
      XFlush(display);
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    }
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
