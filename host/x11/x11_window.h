// The game's X window: made hidden at the desktop's corner, shown once, the
// picture enlarged by a whole number on a high-density desktop and scrolled
// (with bars of its own) when the window is smaller than the picture;
// never larger than full size. The window system holds what it shows: the
// window redraws from the last frame given, which the program keeps anyway.
// Also what the window needs to know of the screen it is on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/desktop/scroll_view.h"
#include "host/desktop/window_scale.h"
#include "host/host.h"
#include "host/x11/x11_connection.h"
#include "host/x11/x11_desktop.h"
#include "host/x11/x11_picture.h"
#include "host/x11/x11_screen.h"


// The room for a window on `room`, less a frame.
desktop::Room RoomFor(const ScreenRect& room, int frameW = 0, int frameH = 0);
// The part of the screen that windows may cover at (x, y): the monitor less
// the desktop's panels; the whole screen when RandR is missing.
ScreenRect RoomAt(Display* d, int x, int y);

class X11Window {
 public:
  X11Window() = default;
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // Client area 640 x 432 (640k x 432k device pixels on a desktop scaled by
  // k), black, at (0, 0), hidden, captioned `caption` (UTF-8). False, with
  // `failure` and `detail` set, when it cannot be made.
  bool Create(Display* d, const std::string& caption, host::StartupFailure& failure, std::string& detail);
  // Fits the scale again, before the window is shown, now that the frame a
  // window manager puts around it is known (device pixels a side).
  void FitWithFrame(const FrameExtents& f);
  // Maps the window; the caller waits for it to appear.
  void Map();
  bool Shown() const { return shown_; }

  void SetCaption(const std::string& utf8);

  // Shows the parts of the frame `pixels`, and keeps `pixels` for redraws.
  void Present(const uint32_t* pixels, std::span<const host::Rect> parts);
  // Draws the whole client area: the visible part of the picture, black
  // beside it, and the bars. Queued; Flush sends.
  void Redraw();
  // What the window shows may be of a half-drawn frame: the next present
  // draws it whole.
  void MarkStale() { stale_ = true; }
  bool Flush() { return picture_.Flush(); }

  // The screen changed (a new resolution, a monitor): the scale fitted to
  // `room` by the rule of the start-up, and the window kept on it.
  void FitAgain(const ScreenRect& room);
  // The centre of the client area on the desktop: which monitor it is on.
  void Centre(int& x, int& y) const;

  // The window's events that are not the game's.
  void OnConfigure(int width, int height);
  void OnFrameChanged();
  void OnButton(bool press, unsigned button, int x, int y, bool shift);
  void OnMotion(int x, int y);
  void OnFocusLost() { view_.Release(); }

  // Geometry in picture pixels.
  host::Size ScreenSize() const;
  host::Size OuterSize() const;
  void MoveOuter(int x, int y);
  double RefreshMillis() const { return refreshMillis_; }
  void ReadRefresh();

  XWindow Window() const { return window_; }

 private:
  ScrollLayout CurrentLayout() const;
  PictureView ViewFor(const ScrollLayout& l) const;
  void SetMaximum(int w, int h);

  Display* d_ = nullptr;
  XWindow window_ = 0;
  X11Picture picture_;
  const uint32_t* pixels_ = nullptr;  // the last frame given; nothing drawn before it
  int scale_ = 1;                     // device pixels per picture pixel
  int askedScale_ = 1;                // the desktop's, before fitting
  int width_ = host::kWidth, height_ = host::kHeight;  // the client area, device pixels
  FrameExtents frame_;
  ScrollView view_;
  double refreshMillis_ = 1000.0 / 60.0;
  bool shown_ = false;
  bool stale_ = false;
};
