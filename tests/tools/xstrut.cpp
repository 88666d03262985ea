// A panel along the top of the screen, as a desktop's would be: a dock
// window that reserves `height` pixels (_NET_WM_STRUT and
// _NET_WM_STRUT_PARTIAL), so that a window manager takes them off the work
// area. Prints "ready" once mapped and stays until killed.
// Usage: xstrut <height>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xstrut <height>\n");
    return 2;
  }
  const int height = std::atoi(argv[1]);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xstrut: cannot open the display\n");
    return 2;
  }
  const int width = DisplayWidth(d, DefaultScreen(d));
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, 0);
  const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  const long strut[4] = {0, 0, height, 0};
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  const long partial[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(partial), 12);
  XMapWindow(d, w);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}
