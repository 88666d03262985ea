// Waits until a window shows at least MIN pixels of one colour in a
// rectangle, reading the window's pixels straight from the X server about
// once a millisecond. A screenshot through ImageMagick takes a good part of a
// second on a loaded machine: too slow to catch a picture that shows for
// 150 ms, such as one flash of the game-over screen.
// Usage: pixwait <window id> "x y w h r g b" MIN TIMEOUT_MS
// Prints "seen after N ms" and exits 0, or "not seen in N ms" and exits 1.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A window unmapped or resized under us makes XGetImage fail: look again.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int x, y, w, h, r, g, b;
  if (argc != 5 || std::sscanf(argv[2], "%d %d %d %d %d %d %d", &x, &y, &w, &h, &r, &g, &b) != 7 || w <= 0 ||
      h <= 0) {
    std::fprintf(stderr, "usage: pixwait <window id> \"x y w h r g b\" MIN TIMEOUT_MS\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const long wanted = std::atol(argv[3]);
  const double timeoutMs = std::atof(argv[4]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "pixwait: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const double start = NowMs();
  for (;;) {
    long count = 0;
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(display, window, &attrs) && attrs.map_state == IsViewable) {
      const Visual* v = attrs.visual;
      if (XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                    AllPlanes, ZPixmap)) {
        const int rs = Shift(v->red_mask), gs = Shift(v->green_mask), bs = Shift(v->blue_mask);
        for (int j = 0; j < h; ++j)
          for (int i = 0; i < w; ++i) {
            const unsigned long p = XGetPixel(image, i, j);
            if (static_cast<int>((p & v->red_mask) >> rs) == r && static_cast<int>((p & v->green_mask) >> gs) == g &&
                static_cast<int>((p & v->blue_mask) >> bs) == b)
              ++count;
          }
        XDestroyImage(image);
      }
    }
    const double now = NowMs();
    if (count >= wanted) {
      std::printf("seen after %.0f ms\n", now - start);
      break;
    }
    if (now - start > timeoutMs) {
      std::printf("not seen in %.0f ms\n", timeoutMs);
      XCloseDisplay(display);
      return 1;
    }
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  XCloseDisplay(display);
  return 0;
}
