#include "host/x11/x11_connection.h"

#include <X11/Xlib.h>
// The output buffer's bounds, to tell whether anything waits to be sent.
#include <X11/Xlibint.h>
#undef min
#undef max
#include <poll.h>

#include <cerrno>
#include <ctime>

void ReadX(Display* d) {
  XEvent none;
  XCheckIfEvent(d, &none, [](Display*, XEvent*, XPointer) -> int { return 0; }, nullptr);
}

bool XEventsAfterReading(Display* d) { return XEventsQueued(d, QueuedAfterReading) > 0; }
bool XEventsAlready(Display* d) { return XEventsQueued(d, QueuedAlready) > 0; }

void FlushIfPending(Display* d) {
  // XFlush reads the connection too, even with nothing to send.
  if (d->bufptr != d->buffer) XFlush(d);
}

bool WaitForX(Display* d, int64_t timeoutMicros, bool* readable, const sigset_t* signalsDuring) {
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  timespec ts{static_cast<time_t>(timeoutMicros / 1000000), static_cast<long>(timeoutMicros % 1000000) * 1000};
  const int ready = ppoll(&p, 1, timeoutMicros < 0 ? nullptr : &ts, signalsDuring);
  if (readable) *readable = ready > 0;
  if (ready < 0 && errno != EINTR) return false;
  return !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}
