#include "host/sdl/sdl_events.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <climits>

#include "host/posix/clock.h"
#include "host/posix/end_signals.h"
#include "host/sdl/sdl_keys.h"
#include "host/x11/x11_read_hooks.h"
#include "host/typed.h"
#include "host/x11/x11_screen.h"

namespace {

// SDL's own upkeep (keeping the screen saver off and the like) is done at
// least this often, whether or not the X connection has anything.
constexpr int64_t kSdlUpkeepMicros = 5000000;
// How long after RandR's last event the monitors are asked for again.
constexpr int64_t kScreenSettleMicros = 1000000;
// A pump looks at the X connection at most this often; a wait always looks.
constexpr int64_t kXLookMicros = 1000;
// One taking of SDL's events lasts at most this long: the rest waits for
// the next pump, with a close looked at in between.
constexpr int64_t kSdlTakeMicros = 20000;

bool SdlQueueEmpty() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0; }

}  // namespace

SdlEvents::SdlEvents(SdlWindow& window) : window_(window) {
  SDL_AddEventWatch(&SdlEvents::Watch, this);
  // The X key presses themselves: what a key types is read from the X
  // layout (SDL's key codes give the number row its US digits on every
  // layout).
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

SdlEvents::~SdlEvents() {
  if (x_) UnhookReads(x_);
  SDL_DelEventWatch(&SdlEvents::Watch, this);
}

int SDLCALL SdlEvents::Watch(void* self, SDL_Event* ev) {
  if (ev->type == SDL_QUIT || (ev->type == SDL_WINDOWEVENT && ev->window.event == SDL_WINDOWEVENT_CLOSE))
    static_cast<SdlEvents*>(self)->closeRequested_.store(true);
  return 1;
}

void SdlEvents::AttachX(Display* x) {
  x_ = x;
  HookReads(x_, &closeRequested_);
  WatchScreenChanges(x_);
}

bool SdlEvents::CloseAsked() const { return closeRequested_.load() || EndSignalled(); }

bool SdlEvents::TakePending(host::Event& e) {
  if (pending_.empty()) return false;
  e = pending_.front();
  pending_.pop_front();
  return true;
}

bool SdlEvents::Poll(host::Event& e) {
  if (TakePending(e)) return true;
  TakeSdlEvents(false);
  return TakePending(e);
}

bool SdlEvents::Wait(host::Event& e, int64_t timeoutMicros) {
  const int64_t deadline = timeoutMicros < 0 ? INT64_MAX : MonotonicMicros() + timeoutMicros;
  for (;;) {
    if (TakePending(e)) return true;
    TakeSdlEvents(true);
    if (TakePending(e)) return true;
    // Events that mean nothing to the program (the mouse, focus) do not end the wait.
    if (CloseAsked() || MonotonicMicros() >= deadline) return false;
    if (!BlockUntil(deadline) && MonotonicMicros() >= deadline) return false;
  }
}

void SdlEvents::Sleep(int ms) {
  const int64_t deadline = MonotonicMicros() + static_cast<int64_t>(std::max(ms, 0)) * 1000;
  for (;;) {
    TakeSdlEvents(true);
    if (CloseAsked() || MonotonicMicros() >= deadline) return;
    if (!BlockUntil(deadline) && MonotonicMicros() >= deadline) return;
  }
}

// Moves SDL's events to `pending_`. SDL looks at the X connection with
// several system calls every time it is asked; it is asked only when there
// is something to take (and now and then regardless, for its own upkeep).
// A pump (`always` false) looks at the X connection at most once a
// millisecond; a wait always looks.
void SdlEvents::TakeSdlEvents(bool always) {
  const int64_t now = MonotonicMicros();
  if (!always && now - lastXLook_ < kXLookMicros && SdlQueueEmpty()) return;
  if (x_) {
    // Events may wait in Xlib's queue, in the buffer under it (filled while
    // a present waited for the server), or on the connection: this looks
    // at all three, with one read at most; none when the connection was
    // read to its end a moment ago (a flush, a wait that ran out).
    bool events = false;
    if (now - lastXLook_ < kXLookMicros) {
      events = XEventsAlready(x_);
    } else {
      events = XEventsAfterReading(x_);
      lastXLook_ = now;
    }
    if (events) {
      TameFlood(x_);
    } else if (now - lastSdlPump_ < kSdlUpkeepMicros && SdlQueueEmpty()) {
      FitAgainIfScreenChanged(now);
      return;
    }
  }
  lastSdlPump_ = now;
  if (x_) PutBackHeldReleases(x_);
  // Bounded in time, and ended by a close: a flood still arriving as fast
  // as SDL takes it must not keep the program from seeing the close.
  const int64_t until = now + kSdlTakeMicros;
  SDL_Event ev;
  while (!CloseAsked() && SDL_PollEvent(&ev)) {
    Translate(ev);
    if (MonotonicMicros() >= until) break;
  }
  FitAgainIfScreenChanged(now);
}

// The screen changed as the connection was read: SDL keeps the monitors as
// they were at its start, so they are asked for again. RandR tells of one
// change in several events (a mode added, then the monitor set to it), and
// the first may be read before the server has made the rest: the monitors
// are asked for again at each pump for a second after the last event.
void SdlEvents::FitAgainIfScreenChanged(int64_t now) {
  if (!x_ || !window_.Shown()) return;
  if (TakeScreenChange()) screenSettlesAt_ = now + kScreenSettleMicros;
  if (screenSettlesAt_ == 0) return;
  if (now >= screenSettlesAt_) screenSettlesAt_ = 0;
  const SDL_Point c = window_.Centre();
  if (const std::optional<ScreenRect> r = MonitorRoomAt(x_, c.x, c.y)) {
    const SDL_Rect room{r->x, r->y, r->w, r->h};
    if (!SDL_RectEquals(&room, &fittedRoom_)) {
      fittedRoom_ = room;
      window_.FitAgain(room);
    }
  }
}

// Blocks until the window system has something for us or `deadline`
// (monotonic microseconds) passes. Any signal ends it too (SIGTERM then
// reads as a close). False when the time ran out with nothing to read: the
// X connection is then not read again, which would find nothing.
bool SdlEvents::BlockUntil(int64_t deadline) {
  const int64_t left = deadline - MonotonicMicros();
  if (left <= 0) return true;
  if (!x_) {
    SDL_Event ev;
    const int ms = static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1 << 30));
    if (SDL_WaitEventTimeout(&ev, ms)) Translate(ev);
    return true;
  }
  // TakeSdlEvents has just read what there was, down to the connection:
  // nothing waits above it.
  if (XEventsAlready(x_)) return true;
  bool readable = false;
  const bool open = WaitForX(x_, deadline == INT64_MAX ? -1 : left, &readable);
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

void SdlEvents::NoteXRead() { lastXLook_ = MonotonicMicros(); }

bool SdlEvents::OnModifierKey(SDL_Keycode sym, bool down) {
  const std::optional<ModifierKey> m = ModifierForKey(sym);
  if (!m) return false;
  bool* sides = m->modifier == host::Modifier::Shift ? shiftDown_ : ctrlDown_;
  const bool before = sides[0] || sides[1];
  sides[m->left ? 0 : 1] = down;
  const bool after = sides[0] || sides[1];
  if (before != after) pending_.push_back(host::Event::Mod(m->modifier, after));
  return true;
}

void SdlEvents::OnKeyDown(const SDL_KeyboardEvent& k) {
  const SDL_Keycode sym = k.keysym.sym;
  // The modifiers as they are now: a driven keyboard may let Shift go
  // before the key's own release.
  const Uint16 mod = k.keysym.mod;
  if (OnModifierKey(sym, true)) return;
  if (const auto named = NamedKeyFor(sym, mod)) pending_.push_back(host::Event::Named(*named, (mod & KMOD_SHIFT) != 0));
}

// An X key press, seen before SDL's own event for it: the characters it
// types, by the X layout with its Shift, Caps Lock and Ctrl state.
void SdlEvents::OnXEvent(const SDL_SysWMmsg& msg) {
  if (msg.subsystem != SDL_SYSWM_X11 || msg.msg.x11.event.type != KeyPress) return;
  const XKeyEvent& key = msg.msg.x11.event.xkey;
  for (const char32_t c : keys_.Typed(key.display, key.keycode, key.state)) {
    // With the input method on, printable text arrives as TEXTINPUT.
    if (SDL_IsTextInputActive() && c >= 32 && c != 127) continue;
    pending_.push_back(host::Event::Char(c));
  }
}

void SdlEvents::OnTextInput(const char* utf8) {
  if (!SDL_IsTextInputActive()) return;
  for (const char32_t c : host::CodePointsOfUtf8(utf8)) pending_.push_back(host::Event::Char(c));
}

void SdlEvents::Translate(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          window_.Redraw();
          pending_.push_back(host::Event::RepaintRequest());
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: window_.OnSizeChanged(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: window_.OnFocusLost(); break;
        default: break;
      }
      break;
    case SDL_KEYDOWN: OnKeyDown(ev.key); break;
    case SDL_KEYUP: OnModifierKey(ev.key.keysym.sym, false); break;
    case SDL_SYSWMEVENT: OnXEvent(*ev.syswm.msg); break;
    case SDL_TEXTINPUT: OnTextInput(ev.text.text); break;
    case SDL_MOUSEBUTTONDOWN: window_.OnMouseDown(ev.button); break;
    case SDL_MOUSEBUTTONUP: window_.OnMouseUp(ev.button); break;
    case SDL_MOUSEMOTION: window_.OnMouseMotion(ev.motion); break;
    case SDL_MOUSEWHEEL: window_.OnWheel(ev.wheel); break;
    default: break;
  }
}
