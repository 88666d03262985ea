// Watches the X server for windows that appear, the way a window manager
// sees them: SubstructureNotify on the root window. Prints one line each,
// flushed at once:
//   ready                                   watching from now on
//   create 0x<id> pid=<pid|?>               a top-level window was made
//   map 0x<id> pid=<pid|?> type=<t> override=<0|1> name=<its name>
//                                           ... and put on the screen
//   mark <n>                                after SIGUSR1: every event before
//                                           the signal has been printed
// The pid is the window's _NET_WM_PID ("?" when it has none, or is gone);
// the type is the end of its _NET_WM_WINDOW_TYPE (NORMAL, DIALOG, ...) or
// "-". Usage: xmapwatch; runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t gMarksAsked = 0;

void OnMarkSignal(int) { gMarksAsked = gMarksAsked + 1; }

// Windows may be gone by the time they are asked about: that is no error here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

std::string PidOf(Display* d, Window w, Atom netWmPid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string pid = "?";
  if (XGetWindowProperty(d, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1)
      pid = std::to_string(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

std::string TypeOf(Display* d, Window w, Atom windowType) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string result = "-";
  if (XGetWindowProperty(d, w, windowType, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_ATOM && format == 32 && count == 1) {
      if (char* name = XGetAtomName(d, *reinterpret_cast<Atom*>(data))) {
        result = name;
        const std::string prefix = "_NET_WM_WINDOW_TYPE_";
        if (result.rfind(prefix, 0) == 0) result.erase(0, prefix.size());
        XFree(name);
      }
    }
    XFree(data);
  }
  return result;
}

// _NET_WM_NAME (UTF-8), else WM_NAME.
std::string NameOf(Display* d, Window w, Atom netWmName, Atom utf8) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string result;
  if (XGetWindowProperty(d, w, netWmName, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == utf8 && format == 8) result.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  char* name = nullptr;
  if (result.empty() && XFetchName(d, w, &name) && name) {
    result = name;
    XFree(name);
  }
  return result;
}

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xmapwatch: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(d);
  const Atom netWmPid = XInternAtom(d, "_NET_WM_PID", False);
  const Atom windowType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);

  struct sigaction sa {};
  sa.sa_handler = OnMarkSignal;
  sigaction(SIGUSR1, &sa, nullptr);
  std::printf("ready\n");
  std::fflush(stdout);

  // A mark is a window of our own, made and destroyed: the server reports it
  // after everything it did before, so its CreateNotify closes the account.
  int marksMade = 0;
  Window markWindow = None;
  for (;;) {
    if (markWindow == None && marksMade < gMarksAsked) {
      XSetWindowAttributes attrs{};
      markWindow = XCreateWindow(d, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attrs);
      XFlush(d);
    }
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == CreateNotify) {
        const Window w = ev.xcreatewindow.window;
        if (w == markWindow) {
          XDestroyWindow(d, markWindow);
          markWindow = None;
          std::printf("mark %d\n", ++marksMade);
        } else {
          std::printf("create 0x%lx pid=%s\n", w, PidOf(d, w, netWmPid).c_str());
        }
      } else if (ev.type == MapNotify) {
        const Window w = ev.xmap.window;
        std::printf("map 0x%lx pid=%s type=%s override=%d name=%s\n", w, PidOf(d, w, netWmPid).c_str(),
                    TypeOf(d, w, windowType).c_str(), ev.xmap.override_redirect ? 1 : 0, NameOf(d, w, netWmName, utf8).c_str());
      }
      std::fflush(stdout);
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 20);  // a signal ends the wait early; otherwise look again soon
  }
}
