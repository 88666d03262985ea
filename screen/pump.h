// Window messages: the pump of the statement boundaries, and the waits and
// sleeps the game's loops ask for instead of spinning.
#pragma once

#include <cstdint>
#include <functional>

// Takes every message the window system holds now (typed keys enter the key
// buffer, repaints are done, a close ends the program), then shows what
// changed once it has waited for a refresh.
void RunMessagePump();
// Takes every message the window system holds right now, without waiting and
// without presenting: what was typed up to now is then in the key buffer.
void TakePendingMessages();

// The waits a polling loop asks for instead of spinning. Each shows what
// changed, then blocks until a window event arrives; that event, and what
// else has come, is processed as at a pump.
void WaitForEvent();
// The same, or until ClockMillis reaches `clockMillis`, whichever is first.
void WaitForEventUntil(int32_t clockMillis);
// The same as WaitForEvent, for a loop whose empty passes leave a trace:
// `emptyPasses` is given the number of passes the wait stands for, one for
// every 10 µs it lasted, so that the loop ends where polling all along would
// have left it. It is paid at least once a second while the wait goes on.
// This is the title menu's wait: the host is told of it (Host::MenuWait).
void WaitForEventPolling(const std::function<void(int64_t passes)>& emptyPasses);
// Sleeps without processing any message: keys typed meanwhile wait in the
// window system. A close request still ends the program at once.
void SleepUnpumped(int ms);

// Presents, then waits at most `timeoutMicros` (no limit when negative) for a
// window event and processes it with whatever else came. True when an event
// came, or when a key already waits in the key buffer.
bool WaitAndDispatch(int64_t timeoutMicros);
// Ends the program if a close has been asked for.
void TakeCloseRequest();

// Microseconds from the local time `now` to `until` (both of the day),
// across midnight; 0 once it has passed (up to half a day back counts as passed).
int64_t MicrosUntil(int64_t until, int64_t now);
