// A message box's window, on an X connection of its own: it shows with or
// without the game's window, whatever that window's connection is doing. A
// dialog, always on top, owned by its parent when it has one, placed where
// the box says; it waits until the box is dismissed by Enter, Esc, Space, a
// click pressed and released on OK, the window's close, or the end of the
// program asked by SIGTERM or SIGINT where nothing else takes them. What it
// shows is the box's to draw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/x11/x11_connection.h"
#include "host/x11/x11_screen.h"


class X11BoxWindow {
 public:
  X11BoxWindow() = default;
  ~X11BoxWindow();
  X11BoxWindow(const X11BoxWindow&) = delete;
  X11BoxWindow& operator=(const X11BoxWindow&) = delete;

  // Opens the display DISPLAY names, quietly; false when there is none.
  bool Open();
  Display* Connection() const { return display_; }

  // The part of the monitor that holds the middle of `parent` (the desktop's
  // corner without one) that windows may cover, in device pixels.
  ScreenRect Room(XWindow parent);
  // The window's pixel value of a colour 0xFFRRGGBB in the screen's default
  // visual: made from the colour itself where the visual takes true
  // colours, else the nearest the default colour map gives.
  unsigned long Pixel(uint32_t rgb);

  // Makes the window, unmapped: client area `r`, filled with `background`,
  // captioned `caption` (UTF-8), owned by `parent` when it is not 0.
  bool Create(XWindow parent, const std::string& caption, const ScreenRect& r, uint32_t background);
  XWindow Window() const { return window_; }

  // Shows the window and waits until the box is dismissed or the connection
  // breaks. `draw(x, y, w, h)` draws that part of the client area, in device
  // pixels, when it is exposed; `onButton(x, y)` says whether a point is on
  // OK. With `endSignalsDismiss`, SIGTERM and SIGINT dismiss the box where
  // they would otherwise end the process (their handling as it was).
  using Draw = std::function<void(int x, int y, int w, int h)>;
  using OnButton = std::function<bool(int x, int y)>;
  void Run(const Draw& draw, const OnButton& onButton, bool endSignalsDismiss);

 private:
  static void OnConnectionLost(Display* d, void* self);

  Display* display_ = nullptr;
  XWindow window_ = 0;
  bool lost_ = false;  // the server went away: Xlib can no longer use the connection
  std::vector<std::pair<uint32_t, unsigned long>> colours_;  // allocated in the colour map
  unsigned long atoms_[10] = {};  // the atoms the window's properties and messages name
};
