/*
 * Turns a window size into scroll-bar geometry, and pointer input into view offsets. The view
 * keeps just its offset and the drag under way, so callers pass in the current layout each time.
 * Presses, drags and wheel turns all move the view through ScrollTo, whose Clamp bounds the
 * result.
 */
#include "host/desktop/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/cells.h"

namespace {

using host::kHeight;
using host::kWidth;

int RoundUpTo(int v, int step) { return (v + step - 1) / step * step; }

}  // namespace

ScrollLayout LayoutFor(int w, int h, int bar) {
  ScrollLayout l;
  l.w = w;
  l.h = h;
  // A shortfall of up to one cell brings no bar.
  l.hbar = kWidth - w > kCellWidth;
  l.vbar = kHeight - h > kCellHeight;
  bar = std::max(0, bar);
  l.viewW = std::max(0, w - (l.vbar ? bar : 0));
  l.viewH = std::max(0, h - (l.hbar ? bar : 0));
  // Rounded up so that the picture's last pixels stay reachable in whole-cell steps: 9 pixels
  // hidden with cells of 8 give 16.
  l.maxX = l.hbar ? RoundUpTo(std::max(0, kWidth - l.viewW), kCellWidth) : 0;
  l.maxY = l.vbar ? RoundUpTo(std::max(0, kHeight - l.viewH), kCellHeight) : 0;
  return l;
}

int PageAcross(const ScrollLayout& l) { return std::max(kCellWidth, l.viewW / kCellWidth * kCellWidth); }
int PageDown(const ScrollLayout& l) { return std::max(kCellHeight, l.viewH / kCellHeight * kCellHeight); }

Thumb ThumbFor(int track, int view, int maxOff, int off) {
  Thumb t;
  if (track <= 0) return t;
  // For track and view 100, maxOff 300 and off 150, the length is 100 * 100 / 400 = 25 and the
  // position 75 * 150 / 300 = 37.
  t.len = maxOff > 0 ? static_cast<int>(static_cast<int64_t>(track) * view / (view + maxOff)) : track;
  t.len = std::clamp(t.len, std::min(kMinThumb, track), track);
  t.pos = maxOff > 0 ? static_cast<int>(static_cast<int64_t>(track - t.len) * off / maxOff) : 0;
  return t;
}

int OffsetForThumb(int track, int len, int maxOff, int cell, int pos) {
  if (track - len <= 0 || maxOff <= 0) return 0;
  const double f = std::clamp(static_cast<double>(pos) / (track - len), 0.0, 1.0);
  // Rounds to the nearest cell: position 37 of 75 with maxOff 300 and cells of 10 gives 14.8, so
  // 15 cells, offset 150.
  const int cells = static_cast<int>(std::lround(f * maxOff / cell));
  return std::clamp(cells * cell, 0, maxOff);
}

void ScrollView::Clamp(const ScrollLayout& l) {
  x_ = std::clamp(x_ / kCellWidth * kCellWidth, 0, l.maxX);
  y_ = std::clamp(y_ / kCellHeight * kCellHeight, 0, l.maxY);
}

bool ScrollView::ScrollTo(const ScrollLayout& l, int x, int y) {
  const int oldX = x_, oldY = y_;
  x_ = x;
  y_ = y;
  Clamp(l);
  return x_ != oldX || y_ != oldY;
}

bool ScrollView::Press(const ScrollLayout& l, int x, int y) {
  // The x < viewW test leaves the corner between two bars to neither.
  if (l.hbar && y >= l.h - kBarThickness && x < l.viewW) {
    const Thumb t = ThumbFor(l.viewW, l.viewW, l.maxX, x_);
    const int page = PageAcross(l);
    if (x < t.pos) return ScrollTo(l, x_ - page, y_);
    if (x >= t.pos + t.len) return ScrollTo(l, x_ + page, y_);
    drag_ = Drag::Horizontal;
    // Kept so that the thumb doesn't jump to the pointer on the first Motion.
    grab_ = x - t.pos;
  } else if (l.vbar && x >= l.w - kBarThickness && y < l.viewH) {
    const Thumb t = ThumbFor(l.viewH, l.viewH, l.maxY, y_);
    const int page = PageDown(l);
    if (y < t.pos) return ScrollTo(l, x_, y_ - page);
    if (y >= t.pos + t.len) return ScrollTo(l, x_, y_ + page);
    drag_ = Drag::Vertical;
    grab_ = y - t.pos;
  }
  return false;
}

bool ScrollView::Motion(const ScrollLayout& l, int x, int y) {
  switch (drag_) {
    case Drag::Idle: return false;
    case Drag::Horizontal: {
      const Thumb t = ThumbFor(l.viewW, l.viewW, l.maxX, x_);
      return ScrollTo(l, OffsetForThumb(l.viewW, t.len, l.maxX, kCellWidth, x - grab_), y_);
    }
    case Drag::Vertical: {
      const Thumb t = ThumbFor(l.viewH, l.viewH, l.maxY, y_);
      return ScrollTo(l, x_, OffsetForThumb(l.viewH, t.len, l.maxY, kCellHeight, y - grab_));
    }
  }
  return false;
}

bool ScrollView::Wheel(const ScrollLayout& l, int dx, int dy, bool shift) {
  if (shift || (!l.vbar && l.hbar)) {
    // Turning the wheel up (dy = 1) scrolls left, dx = -1, unless the event has its own dx.
    dx = dx ? dx : -dy;
    dy = 0;
  }
  return ScrollTo(l, x_ + dx * kWheelCells * kCellWidth, y_ - dy * kWheelCells * kCellHeight);
}
