// The X connection: Xlib's Display without Xlib's header, for the headers of
// host/x11 (what includes them need not take Xlib's macros of everyday
// words), and the reads of and waits on the connection.
#pragma once

#include <csignal>
#include <cstdint>

struct _XDisplay;
using Display = _XDisplay;
using XWindow = unsigned long;  // Xlib's Window

// Reads what the server has sent into Xlib's queue, without taking any.
void ReadX(Display* d);

// Events waiting in Xlib's queue, after reading what the connection holds
// (QueuedAfterReading) or without reading (QueuedAlready).
bool XEventsAfterReading(Display* d);
bool XEventsAlready(Display* d);
// Sends the requests that wait in Xlib's buffer, if any.
void FlushIfPending(Display* d);

// Blocks until the connection has something to read, `timeoutMicros` pass
// (no limit when negative) or a signal comes. False when the connection is
// broken. `readable`, when given, says whether the connection has something
// to read (false: the time ran out, or a signal came). `signalsDuring`, when
// given, is the signal mask while it waits: a signal blocked until the wait
// cannot come between a look at what it noted and the wait.
bool WaitForX(Display* d, int64_t timeoutMicros, bool* readable = nullptr, const sigset_t* signalsDuring = nullptr);
