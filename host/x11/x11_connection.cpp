#include "host/x11/x11_connection.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <ctime>

void ReadX(Display* d) {
  XEvent none;
  XCheckIfEvent(d, &none, [](Display*, XEvent*, XPointer) -> int { return 0; }, nullptr);
}

bool XEventsAfterReading(Display* d) { return XEventsQueued(d, QueuedAfterReading) > 0; }
bool XEventsAlready(Display* d) { return XEventsQueued(d, QueuedAlready) > 0; }

bool WaitForX(Display* d, int64_t timeoutMicros, bool* readable) {
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  timespec ts{static_cast<time_t>(timeoutMicros / 1000000), static_cast<long>(timeoutMicros % 1000000) * 1000};
  const int ready = ppoll(&p, 1, timeoutMicros < 0 ? nullptr : &ts, nullptr);
  if (readable) *readable = ready > 0;
  if (ready < 0 && errno != EINTR) return false;
  return !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}
