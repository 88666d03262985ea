/*
 * Answers where the monitors are, how fast they refresh and which part of one is free, and notes
 * when any of this changes. Readers put in front of Xrandr's own see the change events while Xlib
 * reads the connection; they set a flag, which TakeScreenChange hands out, and raise a counter,
 * which makes the kept monitor list stale. The questions about a monitor all go through
 * MonitorNear, and MonitorRoomAt then cuts the answer down to the work area. The list is kept for
 * the connection last given to WatchScreenChanges; any other asks the server each time.
 */
#include "host/x11/x11_screen.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/Xrandr.h>
// Xlibint's macros of everyday words.
#undef min
#undef max

namespace {

std::atomic<bool> gScreenChanged{false};
// Counts the changes read, for the monitors kept below.
std::atomic<unsigned> gScreenGeneration{0};
int gEventBase = -1;
Display* gWatched = nullptr;
// Xrandr's own readers of its two events, which ours call on.
Bool (*gReadScreenChange)(Display*, XEvent*, xEvent*) = nullptr;
Bool (*gReadNotify)(Display*, XEvent*, xEvent*) = nullptr;

// Runs inside Xlib's reading with the connection locked, so it touches atomics and calls no Xlib
// request. Returning False keeps the event out of the queue.
Bool ReadScreenChange(Display* d, XEvent* re, xEvent* wire) {
  gScreenChanged.store(true);
  gScreenGeneration.fetch_add(1);
  return gReadScreenChange ? gReadScreenChange(d, re, wire) : False;
}

Bool ReadNotify(Display* d, XEvent* re, xEvent* wire) {
  gScreenChanged.store(true);
  gScreenGeneration.fetch_add(1);
  return gReadNotify ? gReadNotify(d, re, wire) : False;
}

// The length two half-open spans share: 0..1920 and 64..1920 give 1856, while spans apart give 0
// rather than a negative length.
int64_t Overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0)); }

// The desktop's work area on the whole screen, when a window manager says it.
bool WorkArea(Display* d, ScreenRect& r) {
  // Asked with only-if-exists: no such atom means that nobody has ever set the property.
  const Atom atom = XInternAtom(d, "_NET_WORKAREA", True);
  if (atom == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), atom, 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) != Success)
    return false;
  const bool ok = data && format == 32 && n >= 4;
  if (ok) {
    // Xlib hands out 32-bit properties as an array of long, also where a long has 64 bits. The
    // four values read are the first desktop's.
    const auto* v = reinterpret_cast<const long*>(data);
    r = ScreenRect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  }
  if (data) XFree(data);
  return ok && r.w > 0 && r.h > 0;
}

}  // namespace

bool WatchScreenChanges(Display* d) {
  int errorBase = 0;
  if (!XRRQueryExtension(d, &gEventBase, &errorBase)) return false;
  XRRSelectInput(d, DefaultRootWindow(d),
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  // RandR's events are numbered from the base the query gave, so the query comes first. The
  // readers replaced here are kept, as they still do the conversion.
  gReadScreenChange = XESetWireToEvent(d, gEventBase + RRScreenChangeNotify, ReadScreenChange);
  gReadNotify = XESetWireToEvent(d, gEventBase + RRNotify, ReadNotify);
  gWatched = d;
  return true;
}

bool TakeScreenChange() { return gScreenChanged.exchange(false); }

// Raises the counter alone: the next question asks the server, but TakeScreenChange reports
// nothing for it.
void ForgetMonitors() { gScreenGeneration.fetch_add(1); }

namespace {

// A monitor and its mode's refresh rate.
struct Monitor {
  ScreenRect rect;
  double refreshHz = 0;
};

// The screen's monitors as the server says now.
std::vector<Monitor> AskMonitors(Display* d) {
  std::vector<Monitor> monitors;
  // The "Current" call takes what the server already knows; the other one may probe the outputs,
  // which is slow.
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
  if (!res) return monitors;
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, res->crtcs[i]);
    if (!c) continue;
    if (c->mode != 0 && c->width > 0 && c->height > 0) {
      Monitor m{ScreenRect{c->x, c->y, static_cast<int>(c->width), static_cast<int>(c->height)}, 0};
      for (int k = 0; k < res->nmode; ++k) {
        const XRRModeInfo& mode = res->modes[k];
        // Pixels a second over pixels a frame, blanking included: 148500000 / (2200 * 1125) is 60
        // Hz.
        if (mode.id == c->mode && mode.hTotal > 0 && mode.vTotal > 0)
          m.refreshHz = static_cast<double>(mode.dotClock) / (double{1} * mode.hTotal * mode.vTotal);
      }
      monitors.push_back(m);
    }
    XRRFreeCrtcInfo(c);
  }
  XRRFreeScreenResources(res);
  return monitors;
}

// The monitors, asked for again only after a change was read: on the
// connection whose changes are watched, kept between questions.
const std::vector<Monitor>& Monitors(Display* d) {
  static std::vector<Monitor> kept;
  static bool valid = false;
  static unsigned generation = 0;
  static std::vector<Monitor> asked;
  if (d != gWatched) {
    asked = AskMonitors(d);
    return asked;
  }
  // Read before the server is asked: a change that arrives among the replies raises the counter
  // past this value, so the next call asks again.
  const unsigned now = gScreenGeneration.load();
  if (!valid || generation != now) {
    kept = AskMonitors(d);
    valid = true;
    generation = now;
  }
  return kept;
}

// The monitor that holds (x, y), or is nearest to it.
std::optional<Monitor> MonitorNear(Display* d, int x, int y) {
  // Any connection of the process may ask, watched or not.
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(d, &eventBase, &errorBase)) return std::nullopt;
  std::optional<Monitor> best;
  int64_t bestDistance = INT64_MAX;
  for (const Monitor& m : Monitors(d)) {
    const ScreenRect& c = m.rect;
    const int64_t x1 = int64_t{c.x} + c.w, y1 = int64_t{c.y} + c.h;
    // Zero inside the monitor. The far edge is exclusive, hence the 1: for a monitor from 0 to
    // 1920, x = 1919 gives 0 and x = 1920 gives 1.
    const int64_t dx = x < c.x ? c.x - x : x >= x1 ? x - x1 + 1 : 0;
    const int64_t dy = y < c.y ? c.y - y : y >= y1 ? y - y1 + 1 : 0;
    const int64_t distance = dx * dx + dy * dy;
    // Strictly nearer, so of monitors showing the same area the first one listed wins.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = m;
    }
  }
  return best;
}

}  // namespace

std::optional<ScreenRect> MonitorAt(Display* d, int x, int y) {
  if (const std::optional<Monitor> m = MonitorNear(d, x, y)) return m->rect;
  return std::nullopt;
}

double MonitorRefreshHz(Display* d, int x, int y) {
  const std::optional<Monitor> m = MonitorNear(d, x, y);
  return m ? m->refreshHz : 0;
}

std::optional<ScreenRect> MonitorRoomAt(Display* d, int x, int y) {
  std::optional<ScreenRect> best = MonitorAt(d, x, y);
  ScreenRect work;
  if (best && WorkArea(d, work)) {
    // The work area spans the whole desktop, so it is cut to this monitor: one at x 1920, 1920 x
    // 1080, with a work area of 3840 x 1050 from y 30, leaves 1920 x 1050 at (1920, 30). Without
    // an overlap the whole monitor stands.
    const int64_t w = Overlap(best->x, int64_t{best->x} + best->w, work.x, int64_t{work.x} + work.w);
    const int64_t h = Overlap(best->y, int64_t{best->y} + best->h, work.y, int64_t{work.y} + work.h);
    if (w > 0 && h > 0)
      best = ScreenRect{std::max(best->x, work.x), std::max(best->y, work.y), static_cast<int>(w), static_cast<int>(h)};
  }
  return best;
}
