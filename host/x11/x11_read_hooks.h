// Hooks on what the X connection reads, for two things: the close request
// noted as it is read, and a flood of X events (a stopped window that keys
// were sent to, a storm of keyboard remappings) taken apart before SDL sees
// it.
//
// What the X connection reads is looked at as it is read, whoever reads it
// (SDL reads on its own while it takes events): a close request is noted at
// once, and while a backlog of events waits, releases of keys other than the
// modifiers are dropped before they are queued, and a modifier's release
// followed by its press again cancel out. SDL looks through the whole queue
// at every key release, for a press that would make it a repeat: over a
// backlog of thousands of keys that costs minutes. The program never reads
// those releases, and a modifier's taps matter only for the state they
// leave. One X connection a process has these hooks.
#pragma once

#include <atomic>

#include "host/x11/x11_connection.h"

// Hooks the reads of `d`; a WM_DELETE_WINDOW message sets `closeRequested`.
void HookReads(Display* d, std::atomic<bool>* closeRequested);
void UnhookReads(Display* d);

// Modifier releases the read hooks held back during a flood (a press of the
// same key after one cancels both), put back at the head of the queue: to be
// called before SDL takes events.
void PutBackHeldReleases(Display* d);

// Reads a backlog in full and takes it apart: the releases queued before it
// grew long go too (the read hooks dropped the later ones), and a storm of
// keyboard remappings counts once. The rest goes back, in order, for SDL.
void TameFlood(Display* d);
