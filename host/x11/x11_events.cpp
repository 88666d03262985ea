#include "host/x11/x11_events.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <climits>

#include "host/posix/clock.h"
#include "host/posix/end_signals.h"
#include "host/x11/x11_named_keys.h"
#include "host/x11/x11_read_hooks.h"

namespace {

// How long after RandR's last event the monitors are asked for again.
constexpr int64_t kScreenSettleMicros = 1000000;
// The X connection is read at most this often, unless a wait found it readable.
constexpr int64_t kXLookMicros = 1000;
// One taking of events lasts at most this long: the rest waits for the
// next pump, with a close looked at in between.
constexpr int64_t kTakeMicros = 20000;
// How long the show waits for the window to appear, and for its frame.
constexpr int64_t kMapWaitMicros = 1000000;
constexpr int64_t kFrameWaitMicros = 300000;
constexpr int64_t kAfterExposeMicros = 40000;

}  // namespace

X11Events::X11Events(Display* d, X11Window& window) : d_(d), window_(window), text_(d, window.Window()) {
  wmProtocols_ = XInternAtom(d, "WM_PROTOCOLS", False);
  wmDeleteWindow_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
  netWmPing_ = XInternAtom(d, "_NET_WM_PING", False);
  frameExtents_ = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  HookReads(d, &closeRequested_);
  ReadNumLock();
}

X11Events::~X11Events() { UnhookReads(d_); }

// Which modifier Num Lock is on this keyboard (Mod2 on most).
void X11Events::ReadNumLock() {
  numLockMask_ = 0;
  const KeyCode num = XKeysymToKeycode(d_, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(d_);
  if (!map) return;
  for (int m = 0; m < 8 && num; ++m)
    for (int i = 0; i < map->max_keypermod; ++i)
      if (map->modifiermap[m * map->max_keypermod + i] == num) numLockMask_ = 1u << m;
  XFreeModifiermap(map);
}

bool X11Events::CloseAsked() const { return closeRequested_.load() || EndSignalled(); }

bool X11Events::TakePending(host::Event& e) {
  if (pending_.empty()) return false;
  e = pending_.front();
  pending_.pop_front();
  return true;
}

bool X11Events::Poll(host::Event& e) {
  if (TakePending(e)) return true;
  inPump_ = true;
  Take();
  inPump_ = false;
  return TakePending(e);
}

bool X11Events::Wait(host::Event& e, int64_t timeoutMicros) {
  const int64_t deadline = timeoutMicros < 0 ? INT64_MAX : MonotonicMicros() + timeoutMicros;
  for (;;) {
    if (TakePending(e)) return true;
    Take();
    if (TakePending(e)) return true;
    // Events that mean nothing to the program (the mouse, focus) do not end the wait.
    if (CloseAsked() || MonotonicMicros() >= deadline) return false;
    if (!BlockUntil(deadline) && MonotonicMicros() >= deadline) return false;
  }
}

void X11Events::Sleep(int ms) {
  const int64_t deadline = MonotonicMicros() + static_cast<int64_t>(std::max(ms, 0)) * 1000;
  for (;;) {
    Take();
    if (CloseAsked() || MonotonicMicros() >= deadline) return;
    if (!BlockUntil(deadline) && MonotonicMicros() >= deadline) return;
  }
}

// Takes what the connection has. Events may
// wait in Xlib's queue, in the buffer under it (filled while a present
// waited for the server), or on the connection: this looks at all three,
// with one read at most; none when the connection was read to its end a
// moment ago (a flush, a wait that ran out).
void X11Events::Take() {
  const int64_t now = MonotonicMicros();
  bool events = false;
  if (now - lastXLook_ < kXLookMicros) {
    events = XEventsAlready(d_);
  } else {
    events = XEventsAfterReading(d_);
    lastXLook_ = now;
  }
  if (events) {
    TameFlood(d_);
    PutBackHeldReleases(d_);
    // Bounded in time, and ended by a close: a flood still arriving as fast
    // as it is taken must not keep the program from seeing the close.
    const int64_t until = now + kTakeMicros;
    XEvent ev;
    while (!CloseAsked() && XEventsAlready(d_)) {
      XNextEvent(d_, &ev);
      Handle(ev);
      if (MonotonicMicros() >= until) break;
    }
  }
  FitAgainIfScreenChanged(now);
  if (window_.Flush()) lastXLook_ = MonotonicMicros();
}

// The screen changed as the connection was read. RandR tells of one change
// in several events (a mode added, then the monitor set to it), and the
// first may be read before the server has made the rest: the monitors are
// asked for again at each pump for a second after the last event.
void X11Events::FitAgainIfScreenChanged(int64_t now) {
  if (!window_.Shown()) return;
  if (TakeScreenChange()) screenSettlesAt_ = now + kScreenSettleMicros;
  if (screenSettlesAt_ == 0) return;
  if (now >= screenSettlesAt_) screenSettlesAt_ = 0;
  int cx = 0, cy = 0;
  window_.Centre(cx, cy);
  ForgetMonitors();
  if (const std::optional<ScreenRect> r = MonitorRoomAt(d_, cx, cy)) {
    if (r->x != fittedRoom_.x || r->y != fittedRoom_.y || r->w != fittedRoom_.w || r->h != fittedRoom_.h) {
      fittedRoom_ = *r;
      window_.FitAgain(*r);
    }
  }
}

// Blocks until the window system has something for us or `deadline`
// (monotonic microseconds) passes. Any signal ends it too (SIGTERM then
// reads as a close). False when the time ran out with nothing to read: the
// X connection is then not read again, which would find nothing.
bool X11Events::BlockUntil(int64_t deadline) {
  const int64_t left = deadline - MonotonicMicros();
  if (left <= 0) return true;
  // Take has just read what there was, down to the connection: nothing
  // waits above it.
  if (XEventsAlready(d_)) return true;
  // Nothing the program asked for may wait in Xlib's buffer while it sleeps.
  FlushIfPending(d_);
  bool readable = false;
  const bool open = WaitForX(d_, deadline == INT64_MAX ? -1 : left, &readable);
  if (readable) {
    // Something came after the last look: the next take reads it, however
    // recent that look was.
    lastXLook_ = 0;
  } else if (open) {
    // A wait that ran out with nothing to read was a look at the connection:
    // the pumps of the frame it ends need not read it again.
    const int64_t now = MonotonicMicros();
    if (now >= deadline) lastXLook_ = now;
  }
  return readable || !open;
}

void X11Events::NoteXRead() { lastXLook_ = MonotonicMicros(); }

void X11Events::Show(bool framed) {
  window_.Map();
  window_.Flush();
  const int64_t start = MonotonicMicros();
  // Up once the server has mapped it (the first expose)...
  while (!exposed_ && !CloseAsked() && MonotonicMicros() - start < kMapWaitMicros) {
    Take();
    if (!exposed_) BlockUntil(std::min(start + kMapWaitMicros, MonotonicMicros() + 5000));
  }
  // ...and framed, where a window manager frames it: its frame is known
  // only once it has. Without one the title screen comes at once.
  if (!framed) return;
  const int64_t exposedAt = MonotonicMicros();
  for (;;) {
    const int64_t now = MonotonicMicros();
    if (CloseAsked() || now - start > kFrameWaitMicros || now - exposedAt > kAfterExposeMicros) break;
    if (const std::optional<FrameExtents> f = FrameExtentsOf(d_, window_.Window());
        f && (f->left > 0 || f->right > 0 || f->top > 0 || f->bottom > 0))
      break;
    Take();
    BlockUntil(now + 5000);
  }
  window_.OnFrameChanged();
}

bool X11Events::OnModifierKey(uint32_t keysym, bool down) {
  const std::optional<ModifierKey> m = ModifierForKeysym(keysym);
  if (!m) return false;
  bool* sides = m->modifier == host::Modifier::Shift ? shiftDown_ : ctrlDown_;
  const bool before = sides[0] || sides[1];
  sides[m->left ? 0 : 1] = down;
  const bool after = sides[0] || sides[1];
  if (before != after) pending_.push_back(host::Event::Mod(m->modifier, after));
  return true;
}

void X11Events::OnKey(XEvent& ev, bool press) {
  XKeyEvent& key = ev.xkey;
  // The key's first level names where it is, whatever Shift or Num Lock do.
  const auto keysym = static_cast<uint32_t>(XLookupKeysym(&key, 0));
  if (OnModifierKey(keysym, press) || !press) return;
  if (const auto named = NamedKeyFor(keysym, (key.state & numLockMask_) != 0)) {
    pending_.push_back(host::Event::Named(*named, (key.state & ShiftMask) != 0));
    return;
  }
  // What the key types by the X layout, with its Shift, Caps Lock and Ctrl
  // state; with the input method on, printable text comes from it instead.
  for (const char32_t c : keys_.Typed(d_, key.keycode, key.state)) {
    if (text_.Active() && c >= 32 && c != 127) continue;
    pending_.push_back(host::Event::Char(c));
  }
  if (text_.Active())
    for (const char32_t c : text_.Text(ev)) pending_.push_back(host::Event::Char(c));
}

void X11Events::Handle(XEvent& ev) {
  // The input method sees every event first, and may keep it.
  if (text_.Filter(ev)) return;
  switch (ev.type) {
    case KeyPress: OnKey(ev, true); break;
    case KeyRelease: OnKey(ev, false); break;
    case Expose:
      exposed_ = true;
      if (ev.xexpose.count > 0) break;
      // Between a frame's drawing calls the picture may be half drawn: the
      // whole window is drawn again from the frame the next present gives.
      if (inPump_) window_.MarkStale();
      else window_.Redraw();
      pending_.push_back(host::Event::RepaintRequest());
      break;
    case ConfigureNotify:
      if (ev.xconfigure.window == window_.Window()) window_.OnConfigure(ev.xconfigure.width, ev.xconfigure.height);
      break;
    case PropertyNotify:
      if (ev.xproperty.atom == frameExtents_) window_.OnFrameChanged();
      break;
    case FocusOut: window_.OnFocusLost(); break;
    case ButtonPress:
    case ButtonRelease:
      window_.OnButton(ev.type == ButtonPress, ev.xbutton.button, ev.xbutton.x, ev.xbutton.y,
                       (ev.xbutton.state & ShiftMask) != 0);
      break;
    case MotionNotify: window_.OnMotion(ev.xmotion.x, ev.xmotion.y); break;
    case MappingNotify:
      XRefreshKeyboardMapping(&ev.xmapping);
      if (ev.xmapping.request == MappingModifier || ev.xmapping.request == MappingKeyboard) ReadNumLock();
      break;
    case ClientMessage:
      if (ev.xclient.message_type != wmProtocols_) break;
      if (static_cast<unsigned long>(ev.xclient.data.l[0]) == wmDeleteWindow_) {
        closeRequested_.store(true);
      } else if (static_cast<unsigned long>(ev.xclient.data.l[0]) == netWmPing_) {
        // Still alive: the ping goes back to the root window.
        XEvent reply = ev;
        reply.xclient.window = DefaultRootWindow(d_);
        XSendEvent(d_, reply.xclient.window, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
      }
      break;
    default: break;
  }
}
