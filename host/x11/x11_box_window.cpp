#include "host/x11/x11_box_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "host/x11/x11_desktop.h"
#include "host/x11/x11_errors.h"

namespace {

// The end of the program asked while the box shows, where nothing of the
// program takes the signal.
volatile sig_atomic_t gEndAsked = 0;
void NoteEnd(int) { gEndAsked = 1; }

// For the time of the box: SIGTERM and SIGINT, where their handling would
// end the process outright, dismiss it instead (noted, and blocked but
// during the wait, so that one cannot come between the look and the wait).
class EndSignalsDismiss {
 public:
  explicit EndSignalsDismiss(bool wanted) {
    gEndAsked = 0;
    if (!wanted) return;
    sigset_t taken;
    sigemptyset(&taken);
    for (size_t i = 0; i < kCount; ++i) {
      struct sigaction now {};
      if (sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
      struct sigaction note {};
      note.sa_handler = NoteEnd;
      sigemptyset(&note.sa_mask);
      if (sigaction(kSignals[i], &note, &before_[i]) == 0) {
        installed_[i] = true;
        sigaddset(&taken, kSignals[i]);
      }
    }
    if (!installed_[0] && !installed_[1]) return;
    pthread_sigmask(SIG_BLOCK, &taken, &during_);
    for (size_t i = 0; i < kCount; ++i)
      if (installed_[i]) sigdelset(&during_, kSignals[i]);
    blocked_ = true;
  }
  ~EndSignalsDismiss() {
    if (blocked_) {
      sigset_t taken;
      sigemptyset(&taken);
      for (size_t i = 0; i < kCount; ++i)
        if (installed_[i]) sigaddset(&taken, kSignals[i]);
      pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    }
    for (size_t i = 0; i < kCount; ++i)
      if (installed_[i]) sigaction(kSignals[i], &before_[i], nullptr);
  }
  EndSignalsDismiss(const EndSignalsDismiss&) = delete;
  EndSignalsDismiss& operator=(const EndSignalsDismiss&) = delete;

  // The mask for the wait: nullptr when nothing was blocked.
  const sigset_t* During() const { return blocked_ ? &during_ : nullptr; }

 private:
  static constexpr size_t kCount = 2;
  static constexpr int kSignals[kCount] = {SIGTERM, SIGINT};
  struct sigaction before_[kCount] {};
  bool installed_[kCount] = {false, false};
  sigset_t during_{};
  bool blocked_ = false;
};

// A colour channel of 8 bits as the `mask`'s bits of a pixel value.
unsigned long Channel(uint32_t value8, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long top = mask >> shift;  // all ones
  return ((value8 * top + 127) / 255) << shift;
}

enum AtomIndex {
  kUtf8String,
  kNetWmName,
  kNetWmPid,
  kNetWmWindowType,
  kNetWmWindowTypeDialog,
  kNetWmState,
  kNetWmStateAbove,
  kNetActiveWindow,
  kWmProtocols,
  kWmDeleteWindow,
  kAtomCount
};
// In the order above; XInternAtoms takes them as plain char pointers.
char kAtomNames[kAtomCount][32] = {
    "UTF8_STRING",   "_NET_WM_NAME",        "_NET_WM_PID",        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_ACTIVE_WINDOW", "WM_PROTOCOLS",        "WM_DELETE_WINDOW"};

bool Dismissing(KeySym k) { return k == XK_Return || k == XK_KP_Enter || k == XK_Escape || k == XK_space; }

}  // namespace

void X11BoxWindow::OnConnectionLost(Display*, void* self) { static_cast<X11BoxWindow*>(self)->lost_ = true; }

X11BoxWindow::~X11BoxWindow() {
  if (!display_) return;
  // A connection the server has left is of no more use, and is left as it
  // is: the program ends after its box.
  if (lost_) return;
  if (window_) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

bool X11BoxWindow::Open() {
  // A box closed while a request to it is on its way must not end the program.
  ToleratePassingXErrors();
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  // The server going away ends the box, not the process.
  XSetIOErrorExitHandler(display_, OnConnectionLost, this);
  char* names[kAtomCount];
  for (int i = 0; i < kAtomCount; ++i) names[i] = kAtomNames[i];
  static_assert(sizeof atoms_ / sizeof atoms_[0] == kAtomCount);
  XInternAtoms(display_, names, kAtomCount, False, atoms_);
  return !lost_;
}

ScreenRect X11BoxWindow::Room(XWindow parent) {
  const int screen = DefaultScreen(display_);
  int x = 0, y = 0;
  XWindowAttributes a{};
  ::Window child = 0;
  if (parent && XGetWindowAttributes(display_, parent, &a))
    XTranslateCoordinates(display_, parent, RootWindow(display_, screen), a.width / 2, a.height / 2, &x, &y, &child);
  if (const std::optional<ScreenRect> room = MonitorRoomAt(display_, x, y); room && room->w > 0 && room->h > 0)
    return *room;
  return ScreenRect{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
}

unsigned long X11BoxWindow::Pixel(uint32_t rgb) {
  const int screen = DefaultScreen(display_);
  const Visual* v = DefaultVisual(display_, screen);
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  if ((v->c_class == TrueColor || v->c_class == DirectColor) && v->red_mask && v->green_mask && v->blue_mask)
    return Channel(r, v->red_mask) | Channel(g, v->green_mask) | Channel(b, v->blue_mask);
  for (const auto& [colour, pixel] : colours_)
    if (colour == rgb) return pixel;
  XColor c{};
  c.red = static_cast<unsigned short>(r * 257);
  c.green = static_cast<unsigned short>(g * 257);
  c.blue = static_cast<unsigned short>(b * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  unsigned long pixel = 0;
  if (XAllocColor(display_, DefaultColormap(display_, screen), &c)) pixel = c.pixel;
  else pixel = r + g + b >= 3 * 128 ? WhitePixel(display_, screen) : BlackPixel(display_, screen);
  colours_.emplace_back(rgb, pixel);
  return pixel;
}

bool X11BoxWindow::Create(XWindow parent, const std::string& caption, const ScreenRect& r, uint32_t background) {
  Display* const d = display_;
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = Pixel(background);
  attrs.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  window_ = XCreateWindow(d, RootWindow(d, screen), r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h),
                          0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attrs);
  if (!window_) return false;

  // The caption as desktops read it, and as older window managers do.
  const auto* title = reinterpret_cast<const unsigned char*>(caption.c_str());
  const int titleSize = static_cast<int>(caption.size());
  XChangeProperty(d, window_, atoms_[kNetWmName], atoms_[kUtf8String], 8, PropModeReplace, title, titleSize);
  XChangeProperty(d, window_, XA_WM_NAME, atoms_[kUtf8String], 8, PropModeReplace, title, titleSize);
  // Whose window it is: the process, on this machine.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(d, window_, atoms_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) == 0 && host[0])
    XChangeProperty(d, window_, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
  // A dialog, always on top, owned by its parent.
  const long type = static_cast<long>(atoms_[kNetWmWindowTypeDialog]);
  XChangeProperty(d, window_, atoms_[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  const long above = static_cast<long>(atoms_[kNetWmStateAbove]);
  XChangeProperty(d, window_, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&above), 1);
  if (parent) XSetTransientForHint(d, window_, parent);
  Atom deleteWindow = atoms_[kWmDeleteWindow];
  XSetWMProtocols(d, window_, &deleteWindow, 1);
  // Its place and its one size are the box's.
  XSizeHints size{};
  size.flags = USPosition | PPosition | PMinSize | PMaxSize;
  size.x = r.x;
  size.y = r.y;
  size.min_width = size.max_width = r.w;
  size.min_height = size.max_height = r.h;
  XSetWMNormalHints(d, window_, &size);
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(d, window_, &hints);
  return !lost_;
}

void X11BoxWindow::Run(const Draw& draw, const OnButton& onButton, bool endSignalsDismiss) {
  Display* const d = display_;
  const EndSignalsDismiss ends(endSignalsDismiss);
  XMapRaised(d, window_);
  bool pressed = false;  // the button was pressed and not yet released
  for (;;) {
    while (!lost_ && XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      switch (ev.type) {
        case MapNotify:
          // The keys go to the box: a window manager is asked to make it the
          // active window; without one the box takes the focus itself.
          if (WindowManagerRunning(d)) {
            XEvent active{};
            active.xclient.type = ClientMessage;
            active.xclient.window = window_;
            active.xclient.message_type = atoms_[kNetActiveWindow];
            active.xclient.format = 32;
            active.xclient.data.l[0] = 1;  // from an application
            active.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &active);
          } else {
            XSetInputFocus(d, window_, RevertToParent, CurrentTime);
          }
          break;
        case Expose: draw(ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height); break;
        case KeyPress:
          if (Dismissing(XLookupKeysym(&ev.xkey, 0))) return;
          break;
        case ButtonPress:
          if (ev.xbutton.button == Button1) pressed = onButton(ev.xbutton.x, ev.xbutton.y);
          break;
        case ButtonRelease:
          if (ev.xbutton.button == Button1) {
            const bool done = pressed && onButton(ev.xbutton.x, ev.xbutton.y);
            pressed = false;
            if (done) return;
          }
          break;
        case ClientMessage:
          if (ev.xclient.message_type == atoms_[kWmProtocols] && ev.xclient.format == 32 &&
              static_cast<Atom>(ev.xclient.data.l[0]) == atoms_[kWmDeleteWindow])
            return;
          break;
        case DestroyNotify:
          if (ev.xdestroywindow.window == window_) {
            window_ = 0;
            return;
          }
          break;
        case MappingNotify: XRefreshKeyboardMapping(&ev.xmapping); break;
        default: break;
      }
    }
    if (lost_ || gEndAsked) return;
    if (!WaitForX(d, -1, nullptr, ends.During())) {
      lost_ = true;
      return;
    }
  }
}
