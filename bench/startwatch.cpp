// Starts a program and watches its window's pixels straight from the X
// server, about every half millisecond, until the title screen is fully
// drawn: its last line (cells 22.. of row 17) shows more than 150 cyan
// pixels. Prints "<milliseconds from exec> <pid> <window id> <CPU ms>" (the
// CPU is the program's, all its threads, when the title was seen) and leaves
// the program running; "-1 <pid> 0 0" and exit 1 when that is not seen in 15 s.
//
// Usage: startwatch PROGRAM [ARGS...]   (stdout and stderr of the program
// go to /dev/null)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The top-level window whose _NET_WM_PID is `pid`; 0 when none yet.
Window WindowOf(Display* d, Atom pidAtom, pid_t pid) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, kids[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
      if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) found = kids[i];
      XFree(data);
    }
  }
  if (kids) XFree(kids);
  return found;
}

int CyanInLastLine(Display* d, Window w) {
  XImage* image = XGetImage(d, w, 176, 306, 200, 18, AllPlanes, ZPixmap);
  if (!image) return 0;
  int count = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) count += (XGetPixel(image, x, y) & 0xFFFFFF) == 0x00FFFF;
  XDestroyImage(image);
  return count;
}

// CPU time of every thread of `pid` so far, from the scheduler's own count
// (nanoseconds), in milliseconds.
double CpuMs(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double ns = 0;
  if (DIR* tasks = opendir(dir.c_str())) {
    while (const dirent* t = readdir(tasks)) {
      if (t->d_name[0] == '.') continue;
      if (FILE* f = std::fopen((dir + "/" + t->d_name + "/schedstat").c_str(), "r")) {
        unsigned long long run = 0;
        if (std::fscanf(f, "%llu", &run) == 1) ns += static_cast<double>(run);
        std::fclose(f);
      }
    }
    closedir(tasks);
  }
  return ns / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startwatch PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "startwatch: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  const double t0 = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  Window w = 0;
  while (NowMs() - t0 < 15000) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (!w) w = WindowOf(d, pidAtom, child);
    if (w && CyanInLastLine(d, w) > 150) {
      const double ms = NowMs() - t0;
      std::printf("%.1f %d %lu %.2f\n", ms, static_cast<int>(child), static_cast<unsigned long>(w), CpuMs(child));
      return 0;
    }
    const timespec pause{0, 500'000};
    nanosleep(&pause, nullptr);
  }
  std::printf("-1 %d 0 0\n", static_cast<int>(child));
  return 1;
}
