#include "host/x11/x11_host.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
// Xlib's macros of everyday words; the code here needs none of them.
#undef None
#undef Status
#undef Bool

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include "host/posix/clock.h"
#include "host/posix/end_signals.h"
#include "host/posix/fatal_fault.h"
#include "host/posix/instance_lock.h"
#include "host/posix/resource_limits.h"
#include "host/x11/beeper.h"
#include "host/x11/x11_compose.h"
#include "host/x11/x11_desktop.h"
#include "host/x11/x11_errors.h"
#include "host/x11/x11_events.h"
#include "host/x11/x11_message_box.h"
#include "host/x11/x11_screen.h"
#include "host/x11/x11_window.h"

namespace {

// How long a window manager may take to say how large its frame will be.
constexpr int64_t kFrameWaitMicros = 200000;

// The X display named opens when asked for again.
bool XDisplayOpens(const char* name) {
  Display* d = XOpenDisplay(name);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

// Why no display could be opened, in words: not named, or named and not
// there, or the process out of the descriptors its connection needs, or
// memory running out inside the X library (a display that opens when asked
// again).
void DisplayFailure(host::StartupFailure& failure, std::string& detail) {
  const char* display = std::getenv("DISPLAY");
  failure = host::StartupFailure::NoDisplay;
  if (display == nullptr || display[0] == '\0') {
    detail = "DISPLAY is not set: there is no X display to open the window on";
  } else if (std::optional<std::string> shortage = DescriptorShortage(2)) {
    failure = host::StartupFailure::Other;
    detail = *shortage;
  } else if (XDisplayOpens(display)) {
    failure = host::StartupFailure::Window;
    detail = std::string("the X display DISPLAY=") + display + " opens, but the connection to it could not be made: out of memory";
  } else {
    detail = std::string("cannot open the X display DISPLAY=") + display;
  }
}

// Every atom the window and its events name, asked for in one round trip
// instead of one each: Xlib keeps what it is told.
void PrefetchAtoms(Display* d) {
  static const char* const kNames[] = {
      "UTF8_STRING",         "_NET_WM_NAME",        "_NET_WM_ICON_NAME",          "_NET_WM_PID",
      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "WM_PROTOCOLS",       "WM_DELETE_WINDOW",
      "_NET_WM_PING",        "_NET_FRAME_EXTENTS",  "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
  };
  constexpr int kCount = static_cast<int>(std::size(kNames));
  Atom atoms[kCount];
  XInternAtoms(d, const_cast<char**>(kNames), kCount, False, atoms);
}

}  // namespace

// Members in the order they are taken down (the reverse of this): the
// sound first, then the events and their hooks, then the window, then the
// connection.
struct X11Host::Impl {
  struct Connection {
    Display* d = nullptr;
    ~Connection() {
      if (d) XCloseDisplay(d);
    }
  } connection;
  X11Window window;
  std::unique_ptr<X11Events> events;
  // A window manager frames the window: asked once, at the opening.
  bool framed = false;
  // Made once the window is there: a start that fails sooner starts no thread.
  std::unique_ptr<Beeper> beeper;
};

X11Host::X11Host(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Host::~X11Host() = default;

std::unique_ptr<X11Host> X11Host::Open(const std::string& initialCaption, host::StartupFailure& failure,
                                       std::string& detailUtf8) {
  failure = host::StartupFailure::None;
  detailUtf8.clear();
  InstallEndSignals();
  SkipComposeTable();
  ToleratePassingXErrors();
  // What the program holds open as it plays: the X connection, the lock's
  // file and socket, and a file being read (a font, a converter). Too few
  // is said as that before anything starts, not as whatever fails first.
  constexpr int kDescriptorsNeeded = 4;
  if (std::optional<std::string> shortage = DescriptorShortage(kDescriptorsNeeded)) {
    failure = host::StartupFailure::Other;
    detailUtf8 = *shortage;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  const char* name = std::getenv("DISPLAY");
  if (name && name[0]) impl->connection.d = XOpenDisplay(name);
  Display* d = impl->connection.d;
  if (!d) {
    DisplayFailure(failure, detailUtf8);
    return nullptr;
  }
  PrefetchAtoms(d);
  // Changes of the monitors noted from the first reading on.
  WatchScreenChanges(d);
  // A held key repeats as presses alone, without a release before each.
  XkbSetDetectableAutoRepeat(d, True, nullptr);
  if (!impl->window.Create(d, initialCaption, failure, detailUtf8)) return nullptr;
  impl->events = std::make_unique<X11Events>(d, impl->window);
  impl->framed = WindowManagerRunning(d);
  // Under a window manager the frame counts too: the window fits the work
  // area with it, and is never pushed off the screen's edge by it.
  if (impl->framed) {
    if (const std::optional<FrameExtents> f = RequestFrameExtents(d, impl->window.Window(), kFrameWaitMicros))
      impl->window.FitWithFrame(*f);
  }
  impl->window.ReadRefresh();
  impl->beeper = std::make_unique<Beeper>();
  return std::unique_ptr<X11Host>(new X11Host(std::move(impl)));
}

bool X11Host::PollEvent(host::Event& e) { return impl_->events->Poll(e); }

bool X11Host::WaitEvent(host::Event& e, int64_t timeoutMicros) { return impl_->events->Wait(e, timeoutMicros); }

bool X11Host::CloseRequested() { return impl_->events->CloseAsked(); }

void X11Host::ShowWindow() {
  if (!impl_->window.Shown()) impl_->events->Show(impl_->framed);
}

void X11Host::Present(const uint32_t* pixels, std::span<const host::Rect> parts) {
  impl_->window.Present(pixels, parts);
  // The frame's parts in one write.
  if (impl_->window.Flush()) impl_->events->NoteXRead();
}

double X11Host::RefreshMillis() { return impl_->window.RefreshMillis(); }

void X11Host::SleepMillis(int ms) { impl_->events->Sleep(ms); }

int64_t X11Host::MonotonicMicros() { return ::MonotonicMicros(); }

int64_t X11Host::LocalMicrosOfDay() { return ::LocalMicrosOfDay(); }

void X11Host::Beep() { impl_->beeper->Beep(); }

host::Size X11Host::ScreenSize() { return impl_->window.ScreenSize(); }

host::Size X11Host::WindowOuterSize() { return impl_->window.OuterSize(); }

void X11Host::MoveWindowOuter(int x, int y) {
  impl_->window.MoveOuter(x, y);
  XFlush(impl_->connection.d);
}

void X11Host::SetTitle(const std::string& utf8) {
  impl_->window.SetCaption(utf8);
  XFlush(impl_->connection.d);
  SetFaultCaption(utf8);  // a crash report is captioned with the window's current title
}

bool X11Host::TextInputActive() { return impl_->events->TextInputActive(); }

bool X11Host::SetTextInput(bool on) { return impl_->events->SetTextInput(on); }

host::LockOutcome X11Host::AcquireInstanceLock(const std::string& name) { return AcquireUserLock(name); }

void X11Host::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
  // Every box the program shows tells of a failure, after which it ends
  // with exit code 1: an end signal while the box shows ends it so at once.
  ExitOnEndSignals(1);
  ChildrenDieWithThisProcess();
  // A box never belongs to a window that was never shown.
  ShowBox(impl_->window.Shown() ? impl_->window.Window() : 0, captionUtf8, textUtf8, icon);
}
