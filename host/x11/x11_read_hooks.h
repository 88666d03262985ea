// Hooks on what the X connection reads, for two things: the close request
// noted as it is read, and a flood of X events (a stopped window that keys
// were sent to, a storm of keyboard remappings) taken apart before the
// program takes it.
//
// What the X connection reads is looked at as it is read, whoever reads it:
// a close request is noted at once, however many events wait before it, and
// while a backlog of events waits, releases of keys other than the
// modifiers are dropped before they are queued, and a modifier's release
// followed by its press again cancel out. The program never reads those
// releases, and a modifier's taps matter only for the state they leave:
// a backlog of thousands of keys comes down to the keys that type. One X
// connection a process has these hooks.
#pragma once

#include <atomic>

#include "host/x11/x11_connection.h"

// Hooks the reads of `d`; a WM_DELETE_WINDOW message sets `closeRequested`.
void HookReads(Display* d, std::atomic<bool>* closeRequested);
void UnhookReads(Display* d);

// Modifier releases the read hooks held back during a flood (a press of the
// same key after one cancels both), put back at the head of the queue: to be
// called before the events are taken.
void PutBackHeldReleases(Display* d);

// Reads a backlog in full and takes it apart: the releases queued before it
// grew long go too (the read hooks dropped the later ones), and a storm of
// keyboard remappings counts once. The rest goes back, in order. It stops
// reading once a close has been read.
void TameFlood(Display* d);
