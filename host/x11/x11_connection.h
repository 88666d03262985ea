// Xlib's Display without Xlib's header, for the headers of host/x11: what
// includes them need not take Xlib's macros of everyday words.
#pragma once

struct _XDisplay;
using Display = _XDisplay;
using XWindow = unsigned long;  // Xlib's Window
