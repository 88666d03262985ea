#include "host/x11/x11_flood.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

struct ReadHooks {
  Display* display = nullptr;
  Atom wmProtocols = 0, wmDeleteWindow = 0;
  std::atomic<bool>* closeRequested = nullptr;
  std::array<bool, 256> modifier{};  // by keycode
  int (*keyRelease)(Display*, XEvent*, xEvent*) = nullptr;
  int (*clientMessage)(Display*, XEvent*, xEvent*) = nullptr;
} gReadHooks;

// Called by Xlib with the connection locked: no call of Xlib's here.
int ReadKeyRelease(Display* d, XEvent* re, xEvent* wire) {
  if (!gReadHooks.keyRelease(d, re, wire)) return 0;
  return QLength(d) < kFloodEvents || gReadHooks.modifier[re->xkey.keycode & 0xFF];
}

int ReadClientMessage(Display* d, XEvent* re, xEvent* wire) {
  if (!gReadHooks.clientMessage(d, re, wire)) return 0;
  if (re->xclient.message_type == gReadHooks.wmProtocols &&
      static_cast<Atom>(re->xclient.data.l[0]) == gReadHooks.wmDeleteWindow)
    gReadHooks.closeRequested->store(true);
  return 1;
}

}  // namespace

void HookReads(Display* d, std::atomic<bool>* closeRequested) {
  if (gReadHooks.display) return;
  ReadHooks h;
  h.display = d;
  h.wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  h.wmDeleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  h.closeRequested = closeRequested;
  int first = 0, last = 0;
  XDisplayKeycodes(d, &first, &last);
  for (int k = std::max(first, 0); k <= std::min(last, 255); ++k)
    h.modifier[static_cast<size_t>(k)] = IsModifierKey(XkbKeycodeToKeysym(d, static_cast<KeyCode>(k), 0, 0));
  if (XModifierKeymap* map = XGetModifierMapping(d)) {
    for (int i = 0; i < 8 * map->max_keypermod; ++i)
      if (map->modifiermap[i] != 0) h.modifier[map->modifiermap[i]] = true;
    XFreeModifiermap(map);
  }
  gReadHooks = h;
  gReadHooks.keyRelease = XESetWireToEvent(d, KeyRelease, ReadKeyRelease);
  gReadHooks.clientMessage = XESetWireToEvent(d, ClientMessage, ReadClientMessage);
}

void UnhookReads(Display* d) {
  if (gReadHooks.display != d) return;
  XESetWireToEvent(d, KeyRelease, gReadHooks.keyRelease);
  XESetWireToEvent(d, ClientMessage, gReadHooks.clientMessage);
  gReadHooks = ReadHooks{};
}

void ReadX(Display* d) {
  XEvent none;
  XCheckIfEvent(d, &none, [](Display*, XEvent*, XPointer) -> int { return 0; }, nullptr);
}

void TameFlood(Display* d) {
  ReadX(d);
  if (XEventsQueued(d, QueuedAlready) < kFloodEvents) return;
  // Everything the server has to send, within bounds: it sends a backlog
  // as fast as it is read, so the reading goes on until it pauses.
  const int64_t until = MonotonicMicros() + kFloodReadMicros;
  for (;;) {
    const int64_t left = until - MonotonicMicros();
    if (left <= 0) break;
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
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (it->type != 0) XPutBackEvent(d, &*it);
}
