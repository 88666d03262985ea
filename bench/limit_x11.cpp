// The limit: the least work the screen of a game nobody plays needs, in
// plain Xlib. It replays the rectangles the game presents (bench/present_trace:
// the headless host's present log), each at its time, sending exactly those
// pixels as image requests, a frame's rectangles in one write, and sleeps
// in poll() on the X connection in between. The trace repeats until the
// program is ended (SIGTERM) or `seconds` pass.
//
// Usage: limit_x11 TRACE [seconds]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 640, kH = 432;

struct Part {
  int64_t us;
  int x, y, w, h;
};

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

bool ReadTrace(const char* path, std::vector<Part>& parts, int64_t& period) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char line[128];
  period = 0;
  while (std::fgets(line, sizeof line, f)) {
    Part p{};
    long long us = 0;
    if (std::sscanf(line, "end %lld", &us) == 1) period = us;
    else if (std::sscanf(line, "%lld %d %d %d %d", &us, &p.x, &p.y, &p.w, &p.h) == 5) {
      p.us = us;
      parts.push_back(p);
    }
  }
  std::fclose(f);
  return period > 0;
}

// Takes what the server sent, if anything; an exposure sends the whole picture.
void TakeEvents(Display* d, Window w, GC gc, XImage* image) {
  while (XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == Expose && ev.xexpose.count == 0) XPutImage(d, w, gc, image, 0, 0, 0, 0, kW, kH);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Part> parts;
  int64_t period = 0;
  if (argc < 2 || !ReadTrace(argv[1], parts, period)) {
    std::fprintf(stderr, "usage: limit_x11 TRACE [seconds]  (a trace from present_trace)\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 0;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "limit_x11: cannot open the display\n");
    return 2;
  }
  const int screen = DefaultScreen(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, kW, kH, 0, 0, BlackPixel(d, screen));
  const long pid = getpid();
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XStoreName(d, w, "limit");
  XSelectInput(d, w, ExposureMask | StructureNotifyMask);
  XMapWindow(d, w);
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == MapNotify) break;
  }
  const GC gc = XCreateGC(d, w, 0, nullptr);
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH, 0xFF000000u);
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                               kW, kH, 32, kW * 4);
  if (!image) return 2;
  const int fd = ConnectionNumber(d);
  const int64_t start = NowUs();
  for (int64_t round = 0;; ++round) {
    for (size_t i = 0; i < parts.size();) {
      const int64_t due = start + round * period + parts[i].us;
      for (;;) {
        const int64_t left = due - NowUs();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((left + 999) / 1000)) > 0) TakeEvents(d, w, gc, image);
      }
      // One frame: its rectangles, in two colours turn about, in one write.
      const uint32_t colour = (i & 1) ? 0xFFFF8000u : 0xFF00C0FFu;
      const int64_t at = parts[i].us;
      for (; i < parts.size() && parts[i].us == at; ++i) {
        const Part& p = parts[i];
        for (int y = p.y; y < p.y + p.h; ++y) std::fill_n(pixels.data() + y * kW + p.x, p.w, colour);
        XPutImage(d, w, gc, image, p.x, p.y, p.x, p.y, static_cast<unsigned>(p.w), static_cast<unsigned>(p.h));
      }
      XFlush(d);
      if (seconds > 0 && NowUs() - start >= static_cast<int64_t>(seconds * 1e6)) {
        image->data = nullptr;
        XDestroyImage(image);
        XCloseDisplay(d);
        return 0;
      }
    }
  }
}
