// The game's picture put onto its X window: the rectangles of a frame in
// one write, each a plain image request (no round trip to the server), the
// picture's own rows sent as they are where the window's pixels are the
// same words (24-bit colour in 32-bit pixels), made into the window's
// pixels otherwise (15- and 16-bit colour), and enlarged by whole pixels on
// a scaled desktop. Only what goes to the server is made; the window system
// holds the picture, the program keeps no copy of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/x11/x11_connection.h"

// Which part of the picture shows where: each picture pixel is k x k device
// pixels; the window shows the picture from (x, y) on, w x h picture pixels
// of it (less than the picture when the window is smaller or scrolled).
struct PictureView {
  int k = 1;
  int x = 0, y = 0;
  int w = host::kWidth, h = host::kHeight;
};

class X11Picture {
 public:
  X11Picture() = default;
  ~X11Picture();
  X11Picture(const X11Picture&) = delete;
  X11Picture& operator=(const X11Picture&) = delete;

  // For a window of the screen's default visual. False when this program
  // cannot make its pixels (a palette, 30-bit colour): `why` says so.
  bool SetUp(Display* d, XWindow w, std::string& why);

  // Queues `r` of the 640 x 432 picture for where the view shows it.
  void Put(const uint32_t* pixels, host::Rect r, const PictureView& v);
  // Queues a grey rectangle, in device pixels (the scroll bars).
  void Fill(int x, int y, int w, int h, uint8_t grey);
  // Sends what was queued, in one write. True when it sent: Xlib's flush
  // then also read the connection to its end, into Xlib's queue.
  bool Flush();

 private:
  uint32_t PixelOf(uint32_t rgb) const;

  Display* display_ = nullptr;
  XWindow window_ = 0;
  struct _XGC* gc_ = nullptr;
  struct _XImage* whole_ = nullptr;  // the picture's rows as they are (native windows only)
  int depth_ = 24;
  int bitsPerPixel_ = 32;
  bool native_ = false;
  int shift_[3] = {16, 8, 0};  // where red, green and blue go in a pixel
  int bits_[3] = {8, 8, 8};    // and how many bits each keeps
  std::vector<uint32_t> scratch_;  // pixels being made for one request
  bool queued_ = false;
};
