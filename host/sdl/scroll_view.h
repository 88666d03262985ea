// The scroll bars of a window smaller than the picture: which part of the
// picture shows, the bars' geometry, and what a click, a drag or the wheel
// does to the view. Pure: everything in picture pixels, tested without a
// display. The view scrolls in whole text cells.
#pragma once

#include "host/host.h"

inline constexpr int kBarThickness = 12;
inline constexpr int kMinThumb = 16;
inline constexpr int kWheelCells = 3;  // cells scrolled by one notch of the wheel

// A client area of w x h picture pixels.
struct ScrollLayout {
  int w = host::kWidth, h = host::kHeight;  // client area
  bool hbar = false, vbar = false;
  int viewW = host::kWidth, viewH = host::kHeight;  // the part of it that shows the picture
  int maxX = 0, maxY = 0;                           // largest view offsets, whole cells
};
ScrollLayout LayoutFor(int w, int h);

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
