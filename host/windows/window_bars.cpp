// The window's scroll bars: Windows' own, shown while the window is smaller
// than its full size by more than a text cell, the view scrolled in whole
// cells by the desktop hosts' shared rules (host/desktop/scroll_view.h).
#include <algorithm>

#include "host/windows/parts.h"
#include "text/cells.h"

namespace win {

// The window's inside (its client area with the bars), in picture pixels:
// the window less its frame, so that showing a bar does not change it.
ScrollLayout Window::Layout() const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  const SIZE f = WindowFrameAt(dpi_);
  const int k = scale_;
  // The bars' thickness in picture pixels, rounded up: the view is never
  // taken as larger than it is, so the end of the picture can always be reached.
  const int bar = (std::max(MetricAt(SM_CXVSCROLL, dpi_), MetricAt(SM_CYHSCROLL, dpi_)) + k - 1) / k;
  return LayoutFor((r.right - r.left - f.cx) / k, (r.bottom - r.top - f.cy) / k, bar);
}

namespace {

// One bar: its range in whole cells, or none.
void SetBar(HWND hwnd, int which, bool shown, int view, int maxOffset, int offset, int cell) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (shown) {
    si.nPage = static_cast<UINT>(std::max(1, view / cell));
    si.nMax = maxOffset / cell + static_cast<int>(si.nPage) - 1;
    si.nPos = offset / cell;
  }
  SetScrollInfo(hwnd, which, &si, TRUE);
  ShowScrollBar(hwnd, which, shown);
}

}  // namespace

void Window::UpdateBars() {
  // Showing a bar sizes the client area, which comes back here.
  if (updatingBars_ || IsIconic(hwnd_)) return;
  updatingBars_ = true;
  const ScrollLayout l = Layout();
  const int oldX = view_.X(), oldY = view_.Y();
  view_.Clamp(l);
  SetBar(hwnd_, SB_HORZ, l.hbar, l.viewW, l.maxX, view_.X(), kCellWidth);
  SetBar(hwnd_, SB_VERT, l.vbar, l.viewH, l.maxY, view_.Y(), kCellHeight);
  updatingBars_ = false;
  if (view_.X() != oldX || view_.Y() != oldY) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Window::OnSize() {
  if (!hwnd_) return;  // still being created
  UpdateBars();
}

void Window::ViewMoved() {
  UpdateBars();
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void Window::OnScroll(bool across, int code) {
  if (!hwnd_) return;
  const ScrollLayout l = Layout();
  const int cell = across ? kCellWidth : kCellHeight;
  const int page = across ? PageAcross(l) : PageDown(l);
  const int end = across ? l.maxX : l.maxY;
  int by = 0, to = -1;
  switch (code) {
    case SB_LINEUP: by = -cell; break;  // SB_LINELEFT too
    case SB_LINEDOWN: by = cell; break;
    case SB_PAGEUP: by = -page; break;
    case SB_PAGEDOWN: by = page; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = end; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(hwnd_, across ? SB_HORZ : SB_VERT, &si)) to = si.nTrackPos * cell;
      break;
    }
    default: return;
  }
  bool moved;
  if (to >= 0)
    moved = across ? view_.ScrollTo(l, to, view_.Y()) : view_.ScrollTo(l, view_.X(), to);
  else
    moved = across ? view_.ScrollBy(l, by, 0) : view_.ScrollBy(l, 0, by);
  if (moved) ViewMoved();
}

void Window::OnWheel(int delta, bool across) {
  if (!hwnd_) return;
  int& rest = across ? wheelAcross_ : wheelDown_;
  rest += delta;
  const int notches = rest / WHEEL_DELTA;
  if (notches == 0) return;
  rest -= notches * WHEEL_DELTA;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (view_.Wheel(Layout(), across ? notches : 0, across ? 0 : notches, shift)) ViewMoved();
}

}  // namespace win
