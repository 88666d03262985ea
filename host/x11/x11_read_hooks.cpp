#include "host/x11/x11_read_hooks.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// For XESetWireToEvent: events are looked at as the connection reads them.
#include <X11/Xlibint.h>
#undef min
#undef max
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/posix/clock.h"

namespace {

// A backlog of X events this long is a flood.
constexpr int kFloodEvents = 256;
constexpr int64_t kFloodReadMicros = 200000;
constexpr int kFloodPauseMillis = 5;

// A modifier's release read during a flood, held back: a press of the same
// key after it cancels both (the key stays down, as the program saw it),
// otherwise it is put back before the events are next taken.
struct HeldRelease {
  bool held = false;
  XEvent event{};
  unsigned dropped = 0;  // presses dropped with releases since the key was last put back
};

struct ReadHooks {
  Display* display = nullptr;
  Atom wmProtocols = 0, wmDeleteWindow = 0;
  std::atomic<bool>* closeRequested = nullptr;
  std::array<bool, 256> modifier{};  // by keycode
  std::array<bool, 256> lock{};      // Caps Lock and the like: each press toggles
  std::array<HeldRelease, 256> held{};
  int heldCount = 0;
  int (*keyPress)(Display*, XEvent*, xEvent*) = nullptr;
  int (*keyRelease)(Display*, XEvent*, xEvent*) = nullptr;
  int (*clientMessage)(Display*, XEvent*, xEvent*) = nullptr;
} gReadHooks;

// Called by Xlib with the connection locked: no call of Xlib's here.
int ReadKeyRelease(Display* d, XEvent* re, xEvent* wire) {
  if (!gReadHooks.keyRelease(d, re, wire)) return 0;
  if (QLength(d) < kFloodEvents) return 1;
  const unsigned key = re->xkey.keycode & 0xFF;
  if (!gReadHooks.modifier[key]) return 0;
  HeldRelease& h = gReadHooks.held[key];
  if (!h.held) ++gReadHooks.heldCount;
  h.held = true;
  h.event = *re;
  return 0;
}

int ReadKeyPress(Display* d, XEvent* re, xEvent* wire) {
  if (!gReadHooks.keyPress(d, re, wire)) return 0;
  HeldRelease& h = gReadHooks.held[re->xkey.keycode & 0xFF];
  if (!h.held) return 1;
  // Released and pressed again: to the program the key never went up.
  h.held = false;
  --gReadHooks.heldCount;
  ++h.dropped;
  return 0;
}

int ReadClientMessage(Display* d, XEvent* re, xEvent* wire) {
  if (!gReadHooks.clientMessage(d, re, wire)) return 0;
  if (re->xclient.message_type == gReadHooks.wmProtocols &&
      static_cast<Atom>(re->xclient.data.l[0]) == gReadHooks.wmDeleteWindow)
    gReadHooks.closeRequested->store(true);
  return 1;
}

// A modifier key's presses and releases in a backlog come down to the
// state they leave it in: each would otherwise be taken, one by one.
// A key whose first and last event are alike keeps its last one (it ends
// as it was not before), otherwise none (it ends as it was). A lock key
// toggles at each press: its events go four at a time (two presses, back
// where they began), so that it ends toggled as often, odd or even.
void CollapseModifiers(std::vector<XEvent>& events) {
  std::array<int, 256> count{};
  std::array<int, 256> firstType{};
  std::array<int, 256> lastType{};
  for (const XEvent& ev : events) {
    if (ev.type != KeyPress && ev.type != KeyRelease) continue;
    const unsigned key = ev.xkey.keycode & 0xFF;
    if (!gReadHooks.modifier[key]) continue;
    if (count[key]++ == 0) firstType[key] = ev.type;
    lastType[key] = ev.type;
  }
  // How many of each key's events go, from its first one on.
  std::array<int, 256> dropping{};
  for (size_t key = 0; key < 256; ++key) {
    const int n = count[key];
    if (n < 2) continue;
    if (gReadHooks.lock[key]) dropping[key] = n - ((n - 1) % 4 + 1);
    else dropping[key] = firstType[key] == lastType[key] ? n - 1 : n;
  }
  for (XEvent& ev : events) {
    if (ev.type != KeyPress && ev.type != KeyRelease) continue;
    const unsigned key = ev.xkey.keycode & 0xFF;
    if (gReadHooks.modifier[key] && dropping[key] > 0) {
      --dropping[key];
      ev.type = 0;
    }
  }
}

}  // namespace

void HookReads(Display* d, std::atomic<bool>* closeRequested) {
  if (gReadHooks.display) return;
  // Filled in place: the held releases' room (some 50 kB) stays untouched
  // until a flood needs it.
  ReadHooks& h = gReadHooks;
  h.display = d;
  h.wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  h.wmDeleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  h.closeRequested = closeRequested;
  h.modifier.fill(false);
  h.lock.fill(false);
  h.heldCount = 0;
  int first = 0, last = 0;
  XDisplayKeycodes(d, &first, &last);
  for (int k = std::max(first, 0); k <= std::min(last, 255); ++k) {
    const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(k), 0, 0);
    h.modifier[static_cast<size_t>(k)] = IsModifierKey(sym);
    h.lock[static_cast<size_t>(k)] = sym == XK_Caps_Lock || sym == XK_Shift_Lock || sym == XK_Num_Lock ||
                                     sym == XK_Scroll_Lock;
  }
  if (XModifierKeymap* map = XGetModifierMapping(d)) {
    for (int i = 0; i < 8 * map->max_keypermod; ++i)
      if (map->modifiermap[i] != 0) h.modifier[map->modifiermap[i]] = true;
    XFreeModifiermap(map);
  }
  h.keyPress = XESetWireToEvent(d, KeyPress, ReadKeyPress);
  h.keyRelease = XESetWireToEvent(d, KeyRelease, ReadKeyRelease);
  h.clientMessage = XESetWireToEvent(d, ClientMessage, ReadClientMessage);
}

void UnhookReads(Display* d) {
  if (gReadHooks.display != d) return;
  XESetWireToEvent(d, KeyPress, gReadHooks.keyPress);
  XESetWireToEvent(d, KeyRelease, gReadHooks.keyRelease);
  XESetWireToEvent(d, ClientMessage, gReadHooks.clientMessage);
  gReadHooks = ReadHooks{};
}

void TameFlood(Display* d) {
  ReadX(d);
  if (XEventsQueued(d, QueuedAlready) < kFloodEvents) return;
  // Everything the server has to send, within bounds: it sends a backlog
  // as fast as it is read, so the reading goes on until it pauses, or
  // until a close has been read: nothing after it matters.
  const int64_t until = MonotonicMicros() + kFloodReadMicros;
  for (;;) {
    const int64_t left = until - MonotonicMicros();
    if (left <= 0 || (gReadHooks.closeRequested && gReadHooks.closeRequested->load())) break;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<int64_t>(kFloodPauseMillis, (left + 999) / 1000))) <= 0) break;
    ReadX(d);
  }
  std::vector<XEvent> kept;
  kept.reserve(static_cast<size_t>(XEventsQueued(d, QueuedAlready)));
  std::optional<size_t> lastMapping;
  while (XEventsQueued(d, QueuedAlready) > 0) {
    XEvent ev;
    XPeekEvent(d, &ev);
    if (ev.type == GenericEvent) break;  // extension events stay as they are, with all after them
    XNextEvent(d, &ev);
    if (ev.type == KeyRelease && !gReadHooks.modifier[ev.xkey.keycode & 0xFF]) continue;
    if (ev.type == MappingNotify) {
      // Each one makes the whole keymap be fetched again: the last one will do.
      if (lastMapping && kept[*lastMapping].xmapping.request == ev.xmapping.request) kept[*lastMapping].type = 0;
      lastMapping = kept.size();
    }
    kept.push_back(ev);
  }
  CollapseModifiers(kept);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (it->type != 0) XPutBackEvent(d, &*it);
}

void PutBackHeldReleases(Display* d) {
  if (gReadHooks.display != d) return;
  for (size_t key = 0; key < 256; ++key) {
    HeldRelease& h = gReadHooks.held[key];
    // A lock key whose dropped pairs held an odd number of presses would
    // be toggled once too few: one whole tap more puts that right.
    const bool tap = gReadHooks.lock[key] && h.dropped % 2 == 1;
    if (!h.held && !tap) {
      h.dropped = 0;
      continue;
    }
    XEvent release = h.event;
    XEvent press = release;
    press.type = KeyPress;
    // Each goes to the head of the queue: put back last first.
    if (h.held) {
      if (tap) XPutBackEvent(d, &release);
      if (tap) XPutBackEvent(d, &press);
      XPutBackEvent(d, &release);
    } else {  // the key ends down: up and down again
      XPutBackEvent(d, &press);
      XPutBackEvent(d, &release);
    }
    h = HeldRelease{};
  }
  gReadHooks.heldCount = 0;
}
