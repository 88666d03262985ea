#include "screen/pump.h"

#include <algorithm>

#include "screen/display.h"
#include "screen/input.h"
#include "screen/present.h"
#include "screen/program.h"
#include "screen/state.h"

namespace {

// A pump takes everything the window system holds, but never more than its
// queue can: a flood that goes on as fast as it is taken cannot hold a pump.
constexpr int kEventsPerPump = 1 << 16;

// A polling loop that waits instead of spinning is paid its empty passes at
// this rate, and at least once a second while the wait goes on.
constexpr int64_t kPassMicros = 10;
constexpr int64_t kPassSliceMicros = 1000000;

constexpr int64_t kMicrosPerDay = int64_t{86400000} * 1000;

void Dispatch(const host::Event& e) {
  switch (e.type) {
    case host::Event::Type::Character:
    case host::Event::Type::Named:
    case host::Event::Type::Modifier:
      HandleKeyEvent(e);
      break;
    case host::Event::Type::Repaint:
      RepaintWindow();
      break;
  }
}

// Dispatches what the window system holds now, up to a pump's worth.
void DispatchQueued() {
  TakeCloseRequest();
  host::Event e;
  for (int n = 0; n < kEventsPerPump && gScreen.host->PollEvent(e); ++n) Dispatch(e);
}

}  // namespace

// A close is granted at once, with no question, wherever the request waits in
// the queue: nothing the program could still do would be seen.
void TakeCloseRequest() {
  if (gScreen.host->CloseRequested()) EndSequence(gScreen.life.closeExitCode);
}

void RunMessagePump() {
  DispatchQueued();
  PresentIfDue();
}

void TakePendingMessages() { DispatchQueued(); }

bool WaitAndDispatch(int64_t timeoutMicros) {
  PresentNow();
  TakeCloseRequest();
  // A pump just before the wait may have brought a key: the loop reads it at once.
  if (KeyWaiting()) return true;
  host::Event e;
  if (!gScreen.host->WaitEvent(e, timeoutMicros)) {
    TakeCloseRequest();
    return false;
  }
  Dispatch(e);
  DispatchQueued();
  return true;
}

int64_t MicrosUntil(int64_t until, int64_t now) {
  int64_t d = (until - now) % kMicrosPerDay;
  if (d < 0) d += kMicrosPerDay;
  return d > kMicrosPerDay / 2 ? 0 : d;
}

void WaitForEvent() {
  while (!WaitAndDispatch(-1)) {
  }
}

void WaitForEventUntil(int32_t clockMillis) {
  host::Host& h = *gScreen.host;
  const int64_t until = int64_t{clockMillis} * 1000;
  // The end in monotonic terms, fixed once: a local clock set back during
  // the wait (daylight saving ending, a manual change) must not move it an
  // hour on. The time asked for was reckoned from the program's last
  // reading of the clock, so a step since that reading counts too: the
  // earlier of the two ends holds. Ending early costs the loop one pass.
  int64_t end = h.MonotonicMicros() + MicrosUntil(until, h.LocalMicrosOfDay());
  Lifecycle::ClockReading& r = gScreen.life.clockReading;
  if (r.taken) end = std::min(end, r.monotonicMicros + MicrosUntil(until, r.localMicros));
  r.taken = false;  // a reading counts for the next wait only
  for (;;) {
    const int64_t left = end - h.MonotonicMicros();
    if (left <= 0 || WaitAndDispatch(left)) return;
  }
}

void WaitForEventPolling(const std::function<void(int64_t passes)>& emptyPasses) {
  PresentNow();
  TakeCloseRequest();
  if (KeyWaiting()) return;
  host::Host& h = *gScreen.host;
  int64_t& unpaid = gScreen.life.unpaidPassMicros;
  int64_t from = h.MonotonicMicros();
  h.MenuWait(true);
  for (;;) {
    host::Event e;
    const bool got = h.WaitEvent(e, kPassSliceMicros);
    const int64_t now = h.MonotonicMicros();
    unpaid += now - from;
    from = now;
    emptyPasses(unpaid / kPassMicros);
    unpaid %= kPassMicros;
    if (got) {
      h.MenuWait(false);
      Dispatch(e);
      DispatchQueued();
      return;
    }
    TakeCloseRequest();
  }
}

void SleepUnpumped(int ms) {
  PresentNow();
  if (ms > 0) gScreen.host->SleepMillis(ms);
  TakeCloseRequest();
}
