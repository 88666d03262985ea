// The scroll bars of a window smaller than the picture: which part of the
// picture shows, the bars' geometry, and what a click, a drag, the wheel or
// a step of a system's own bar does to the view. Pure: everything in picture
// pixels, no platform header, tested without a display; the Linux desktop
// draws its own bars from it, Windows sets its native bars by it. The view
// scrolls in whole text cells.
#pragma once

#include "host/host.h"

inline constexpr int kBarThickness = 12;  // the bars the Linux desktop draws itself
inline constexpr int kMinThumb = 16;
inline constexpr int kWheelCells = 3;  // cells scrolled by one notch of the wheel

// A window whose inside (its client area with any bars in it) is w x h
// picture pixels, its bars `bar` picture pixels thick.
struct ScrollLayout {
  int w = host::kWidth, h = host::kHeight;  // client area
  bool hbar = false, vbar = false;
  int viewW = host::kWidth, viewH = host::kHeight;  // the part of it that shows the picture
  int maxX = 0, maxY = 0;                           // largest view offsets, whole cells
};
ScrollLayout LayoutFor(int w, int h, int bar = kBarThickness);
// One page: the whole cells the view shows across or down, at least one.
int PageAcross(const ScrollLayout& l);
int PageDown(const ScrollLayout& l);

// A thumb on a track of `track` pixels showing `view` pixels of
// view + maxOff, scrolled by `off`.
struct Thumb {
  int pos = 0, len = 0;
};
Thumb ThumbFor(int track, int view, int maxOff, int off);
// The offset, whole cells of `cell` pixels, for a thumb dragged to `pos`.
int OffsetForThumb(int track, int len, int maxOff, int cell, int pos);

// Where the view is, and a drag of a thumb under way.
class ScrollView {
 public:
  int X() const { return x_; }
  int Y() const { return y_; }
  bool AtOrigin() const { return x_ == 0 && y_ == 0; }

  // Keeps the view on whole cells inside the layout's range.
  void Clamp(const ScrollLayout& l);
  // Each returns true when the view moved. Coordinates are of the client area.
  bool ScrollTo(const ScrollLayout& l, int x, int y);
  bool ScrollBy(const ScrollLayout& l, int dx, int dy) { return ScrollTo(l, x_ + dx, y_ + dy); }
  // A press of the left button: the thumb starts a drag, the track beside
  // it moves one page (whole cells) towards the click.
  bool Press(const ScrollLayout& l, int x, int y);
  bool Motion(const ScrollLayout& l, int x, int y);
  void Release() { drag_ = Drag::Idle; }
  // Wheel notches; a plain wheel scrolls across when there is nothing to
  // scroll down, and so does Shift.
  bool Wheel(const ScrollLayout& l, int dx, int dy, bool shift);

 private:
  enum class Drag { Idle, Horizontal, Vertical };
  int x_ = 0, y_ = 0;
  Drag drag_ = Drag::Idle;
  int grab_ = 0;  // pointer position within the thumb when the drag began
};
