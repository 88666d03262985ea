// Frames straight to the X window from the picture's rows when the window
// shows them one to one: 0xFFRRGGBB is what a 24-bit window with 32-bit
// pixels takes, and a plain image request needs no round trip to the
// server, where SDL's shared-memory image waits for one at every frame.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/x11/x11_connection.h"

class X11Present {
 public:
  X11Present() = default;
  ~X11Present();
  X11Present(const X11Present&) = delete;
  X11Present& operator=(const X11Present&) = delete;

  // Ready when the window's visual takes the picture's words as they are.
  bool SetUp(Display* d, XWindow w);
  bool Ready() const { return image_ != nullptr; }
  // Queues `r` of the 640 x 432 picture for the same place of the window.
  void Put(const uint32_t* pixels, host::Rect r);
  // Sends what was queued, in one write: the rectangles of one frame go
  // together. True when it sent: Xlib's flush then also read the connection
  // to its end, into Xlib's queue.
  bool Flush();

 private:
  Display* display_ = nullptr;
  XWindow window_ = 0;
  struct _XImage* image_ = nullptr;  // describes the picture's rows; its data is the caller's
  struct _XGC* gc_ = nullptr;
  bool queued_ = false;
};
