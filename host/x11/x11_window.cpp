/*
 * Makes the game's window with plain Xlib calls, describes it to the window manager, fits a
 * whole-number scale to the monitor and draws the picture with its scroll bars and black margins.
 * width_ and height_ are device pixels, while the layout and the scrolled view count picture
 * pixels of scale_ device pixels each, so sizes and mouse positions are divided on the way in and
 * multiplied on the way out. Create comes first, FitWithFrame can still change the scale until
 * Map, and nothing is drawn before Map. A change of size, scale or scroll position ends in Redraw,
 * which paints the whole window from the last pixels given to Present.
 */
#include "host/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/typed.h"
#include "host/x11/desktop_scale.h"

namespace {

using host::kHeight;
using host::kWidth;

Atom AtomOf(Display* d, const char* name) { return XInternAtom(d, name, False); }

void SetUtf8Property(Display* d, XWindow w, const char* name, const std::string& utf8) {
  XChangeProperty(d, w, AtomOf(d, name), AtomOf(d, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

// The caption for window managers of both kinds: _NET_WM_NAME in UTF-8,
// and WM_NAME (with the icon's name) for older ones: Latin-1 text as the
// STRING it is, anything else in UTF-8 too. (Xlib's own conversion to its
// compound text reads the locale's tables, and falls over when memory is
// short.)
void SetNames(Display* d, XWindow w, const std::string& utf8) {
  SetUtf8Property(d, w, "_NET_WM_NAME", utf8);
  SetUtf8Property(d, w, "_NET_WM_ICON_NAME", utf8);
  std::string latin1;
  bool isLatin1 = true;
  for (const char32_t c : host::CodePointsOfUtf8(utf8)) {
    // Code points up to 0xFF are their own Latin-1 byte, so U+00E9 becomes the byte E9. A single
    // one above, such as U+20AC, sends the whole caption as UTF-8.
    if (c > 0xFF) {
      isLatin1 = false;
      break;
    }
    latin1 += static_cast<char>(c);
  }
  const Atom type = isLatin1 ? XA_STRING : AtomOf(d, "UTF8_STRING");
  const std::string& bytes = isLatin1 ? latin1 : utf8;
  for (const Atom name : {XA_WM_NAME, XA_WM_ICON_NAME})
    XChangeProperty(d, w, name, type, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
}

}  // namespace

desktop::Room RoomFor(const ScreenRect& room, int frameW, int frameH) {
  return desktop::Room{room.w, room.h, frameW, frameH, kLargestXWindow, kLargestXWindow};
}

// Falls back to the whole X screen when RandR is missing or names no monitor, so callers get a
// room in any case.
ScreenRect RoomAt(Display* d, int x, int y) {
  if (const std::optional<ScreenRect> r = MonitorRoomAt(d, x, y); r && r->w > 0 && r->h > 0) return *r;
  const int s = DefaultScreen(d);
  return ScreenRect{0, 0, DisplayWidth(d, s), DisplayHeight(d, s)};
}

X11Window::~X11Window() {
  if (window_) XDestroyWindow(d_, window_);
}

bool X11Window::Create(Display* d, const std::string& caption, host::StartupFailure& failure, std::string& detail) {
  d_ = d;
  const int screen = DefaultScreen(d);
  const XWindow root = RootWindow(d, screen);
  // Fitted to the monitor the window opens on (it opens at the desktop's corner).
  askedScale_ = DesktopScaleOf(d);
  // The frame's size is not known yet; FitWithFrame fits again once it is.
  scale_ = desktop::FitScale(askedScale_, kWidth, kHeight, RoomFor(RoomAt(d, 0, 0)));
  width_ = kWidth * scale_;
  height_ = kHeight * scale_;
  XSetWindowAttributes a{};
  // The server paints newly exposed parts in this colour by itself, before any drawing of ours
  // arrives.
  a.background_pixel = BlackPixel(d, screen);
  a.border_pixel = 0;
  a.colormap = DefaultColormap(d, screen);
  // Motion is asked for only while the left button is down, so OnMotion hears of drags and not of
  // every pointer move.
  a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                 ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
  window_ = XCreateWindow(d, root, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          DefaultDepth(d, screen), InputOutput, DefaultVisual(d, screen),
                          CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &a);
  if (!window_) {
    failure = host::StartupFailure::Window;
    detail = "cannot create the window";
    return false;
  }
  std::string why;
  // On failure window_ stays set, and the destructor destroys the window.
  if (!picture_.SetUp(d, window_, why)) {
    failure = host::StartupFailure::GraphicsPlane;
    detail = why;
    return false;
  }

  SetNames(d, window_, caption);
  // Who the window is: the program's name as its class, its process and machine.
  XClassHint cls{};
  // A copy, because XClassHint takes writable strings; it has to live until XSetClassHint has run.
  std::string name = program_invocation_short_name ? program_invocation_short_name : "typesaber";
  cls.res_name = name.data();
  cls.res_class = name.data();
  XSetClassHint(d, window_, &cls);
  // A long, not a pid_t: Xlib reads 32-bit property data as longs, and a smaller variable would be
  // read past its end.
  const long pid = getpid();
  XChangeProperty(d, window_, AtomOf(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // Zeroed, and gethostname is given one byte less, so a name cut short still ends in a null.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty machine{};
    char* list[] = {host};
    if (XStringListToTextProperty(list, 1, &machine)) {
      XSetWMClientMachine(d, window_, &machine);
      XFree(machine.value);
    }
  }
  const Atom type = AtomOf(d, "_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(d, window_, AtomOf(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // With WM_DELETE_WINDOW the window manager sends a message instead of cutting the connection.
  // Listing _NET_WM_PING obliges the event loop to answer its pings.
  Atom protocols[] = {AtomOf(d, "WM_DELETE_WINDOW"), AtomOf(d, "_NET_WM_PING")};
  XSetWMProtocols(d, window_, protocols, 2);
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(d, window_, &hints);
  SetMaximum(width_, height_);
  return true;
}

// Placed where it was made, at the corner, and never larger than full size.
void X11Window::SetMaximum(int w, int h) {
  // The property is replaced as a whole, so position and gravity are given again at every change
  // of the maximum. North-west gravity makes a requested position that of the frame's corner,
  // which FitAgain and MoveOuter count on.
  XSizeHints size{};
  size.flags = USPosition | PMaxSize | PWinGravity;
  size.x = 0;
  size.y = 0;
  size.max_width = w;
  size.max_height = h;
  size.win_gravity = NorthWestGravity;
  XSetWMNormalHints(d_, window_, &size);
}

// The extents are kept in any case, for FitAgain and OuterSize, but the scale changes here only
// while the window is still hidden.
void X11Window::FitWithFrame(const FrameExtents& f) {
  frame_ = f;
  if (shown_) return;
  const ScreenRect room = RoomAt(d_, 0, 0);
  const int k = desktop::FitScale(askedScale_, kWidth, kHeight, RoomFor(room, f.left + f.right, f.top + f.bottom));
  if (k == scale_) return;
  scale_ = k;
  width_ = kWidth * k;
  height_ = kHeight * k;
  SetMaximum(width_, height_);
  XResizeWindow(d_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
}

void X11Window::Map() {
  if (shown_) return;
  // Set before Redraw, which returns at once while it is false.
  shown_ = true;
  XMapRaised(d_, window_);
  Redraw();
}

void X11Window::SetCaption(const std::string& utf8) { SetNames(d_, window_, utf8); }

// Rounds down to whole picture pixels: 1001 device pixels at scale 2 make 500, and Redraw blackens
// the one left over.
ScrollLayout X11Window::CurrentLayout() const { return LayoutFor(width_ / scale_, height_ / scale_); }

PictureView X11Window::ViewFor(const ScrollLayout& l) const {
  return PictureView{scale_, view_.X(), view_.Y(), l.viewW, l.viewH};
}

void X11Window::Present(const uint32_t* pixels, std::span<const host::Rect> parts) {
  // Only the pointer is kept. Redraw reads through it later, on a scroll or a resize, so the
  // buffer must outlive this call until another one replaces it.
  pixels_ = pixels;
  if (!shown_) return;  // drawn whole the moment the window appears
  // The whole redraw covers the parts too, so they are not sent as well.
  if (stale_) {
    stale_ = false;
    Redraw();
    return;
  }
  const PictureView v = ViewFor(CurrentLayout());
  for (const host::Rect& part : parts) picture_.Put(pixels, part, v);
}

void X11Window::Redraw() {
  if (!shown_) return;
  const ScrollLayout l = CurrentLayout();
  // Clamped before ViewFor copies the offsets, as the layout may have changed since the last
  // scroll.
  view_.Clamp(l);
  const PictureView v = ViewFor(l);
  const int k = scale_;
  // The picture where it shows, black where the window is larger than what is left of it.
  const int sw = std::min(l.viewW, kWidth - v.x), sh = std::min(l.viewH, kHeight - v.y);
  // Until the first Present there is no picture, and its place is filled with black.
  if (pixels_) picture_.Put(pixels_, host::Rect{v.x, v.y, sw, sh}, v);
  else picture_.Fill(0, 0, sw * k, sh * k, 0);
  // The strip on the right takes the view's full height and the one below only the picture's
  // width, so the corner between them is filled once.
  picture_.Fill(sw * k, 0, (l.viewW - sw) * k, l.viewH * k, 0);
  picture_.Fill(0, sh * k, sw * k, (l.viewH - sh) * k, 0);
  if (l.hbar) {
    picture_.Fill(0, (l.h - kBarThickness) * k, l.viewW * k, kBarThickness * k, 200);
    const Thumb t = ThumbFor(l.viewW, l.viewW, l.maxX, view_.X());
    // The thumb leaves 2 picture pixels of the bar free on either side, hence the thickness less
    // 4.
    picture_.Fill(t.pos * k, (l.h - kBarThickness + 2) * k, t.len * k, (kBarThickness - 4) * k, 120);
  }
  if (l.vbar) {
    picture_.Fill((l.w - kBarThickness) * k, 0, kBarThickness * k, l.viewH * k, 200);
    const Thumb t = ThumbFor(l.viewH, l.viewH, l.maxY, view_.Y());
    picture_.Fill((l.w - kBarThickness + 2) * k, t.pos * k, (kBarThickness - 4) * k, t.len * k, 120);
  }
  // The square where the bars meet belongs to neither and would keep old pixels.
  if (l.hbar && l.vbar) picture_.Fill(l.viewW * k, l.viewH * k, kBarThickness * k, kBarThickness * k, 200);
  // What lies past the last whole picture pixel of a window of odd size.
  picture_.Fill(l.w * k, 0, width_ - l.w * k, height_, 0);
  picture_.Fill(0, l.h * k, width_, height_ - l.h * k, 0);
}

void X11Window::FitAgain(const ScreenRect& room) {
  const int k = desktop::FitScale(askedScale_, kWidth, kHeight,
                                  RoomFor(room, frame_.left + frame_.right, frame_.top + frame_.bottom));
  // A window the player made smaller keeps its part of the picture.
  const int pw = std::min(kWidth, width_ / scale_), ph = std::min(kHeight, height_ / scale_);
  // pw and ph above were taken with the old scale and must stay before this line: 960 device
  // pixels at scale 2 are 480 picture pixels, and so 480 device pixels at scale 1.
  scale_ = k;
  // The new limit goes out before the resize, or a window manager could hold a growing window to
  // the old maximum.
  SetMaximum(kWidth * k, kHeight * k);
  width_ = pw * k;
  height_ = ph * k;
  // Kept inside the room, frame included.
  int cx = 0, cy = 0;
  XWindow child = 0;
  // Asks for the client area's place on the root window, since a window manager may have put the
  // window inside a frame of its own.
  XTranslateCoordinates(d_, window_, DefaultRootWindow(d_), 0, 0, &cx, &cy, &child);
  const int outerW = width_ + frame_.left + frame_.right, outerH = height_ + frame_.top + frame_.bottom;
  // The outer max lets the left edge win when the window does not fit: in a room 1000 wide from 0,
  // an outer width of 1100 gives min(cx - left, -100), and then 0.
  const int ox = std::max(room.x, std::min(cx - frame_.left, room.x + room.w - outerW));
  const int oy = std::max(room.y, std::min(cy - frame_.top, room.y + room.h - outerH));
  XMoveResizeWindow(d_, window_, ox, oy, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  // The move may have brought the window to a monitor with another rate.
  ReadRefresh();
  Redraw();
}

void X11Window::Centre(int& x, int& y) const {
  int cx = 0, cy = 0;
  XWindow child = 0;
  XTranslateCoordinates(d_, window_, DefaultRootWindow(d_), 0, 0, &cx, &cy, &child);
  x = cx + width_ / 2;
  y = cy + height_ / 2;
}

void X11Window::OnConfigure(int width, int height) {
  // Without a window manager the size limit is only a hint: enforced.
  const int fullW = kWidth * scale_, fullH = kHeight * scale_;
  // At scale 2 the limit is 1280 x 864: a size of 1400 x 900 is asked back to that and also stored
  // as that, so the event answering the request finds nothing changed and ends below.
  if (width > fullW || height > fullH) {
    XResizeWindow(d_, window_, static_cast<unsigned>(std::min(width, fullW)),
                  static_cast<unsigned>(std::min(height, fullH)));
  }
  width = std::min(width, fullW);
  height = std::min(height, fullH);
  // Moves are reported as configure events too; without a new size there is nothing to redraw.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Redraw();
}

void X11Window::OnFrameChanged() {
  // When no extents can be had, the last known ones stay.
  if (const std::optional<FrameExtents> f = FrameExtentsOf(d_, window_)) frame_ = *f;
}

void X11Window::OnButton(bool press, unsigned button, int x, int y, bool shift) {
  const ScrollLayout l = CurrentLayout();
  bool moved = false;
  switch (button) {
    case Button1:
      // The position comes in device pixels and goes on in picture pixels: at scale 3, x = 100
      // becomes 33.
      if (press) moved = view_.Press(l, x / scale_, y / scale_);
      else view_.Release();
      break;
    // The wheel: a notch a press; 6 and 7 are across.
    case Button4: moved = press && view_.Wheel(l, 0, 1, shift); break;
    case Button5: moved = press && view_.Wheel(l, 0, -1, shift); break;
    // X has no names for these two. As with the vertical wheel, the release that follows each
    // press is ignored, or a notch would count twice.
    case 6: moved = press && view_.Wheel(l, -1, 0, shift); break;
    case 7: moved = press && view_.Wheel(l, 1, 0, shift); break;
    default: break;
  }
  if (moved) Redraw();
}

void X11Window::OnMotion(int x, int y) {
  if (view_.Motion(CurrentLayout(), x / scale_, y / scale_)) Redraw();
}

host::Size X11Window::ScreenSize() const {
  int x = 0, y = 0;
  Centre(x, y);
  // The whole monitor, panels included, in picture pixels: 1920 x 1080 at scale 2 is 960 x 540.
  if (const std::optional<ScreenRect> m = MonitorAt(d_, x, y)) return {m->w / scale_, m->h / scale_};
  const int s = DefaultScreen(d_);
  return {DisplayWidth(d_, s) / scale_, DisplayHeight(d_, s) / scale_};
}

host::Size X11Window::OuterSize() const {
  const int k = scale_;
  // Adding half a scale rounds to the nearest: at scale 2, 1283 device pixels give 1284 / 2 = 642,
  // where plain division would give 641.
  return {(width_ + frame_.left + frame_.right + k / 2) / k, (height_ + frame_.top + frame_.bottom + k / 2) / k};
}

// Takes the units ScreenSize and OuterSize give, so a place worked out from them can be passed on:
// at scale 2, (100, 50) goes to device pixel (200, 100).
void X11Window::MoveOuter(int x, int y) {
  // The frame's corner goes there (north-west gravity); without a frame,
  // the client area's.
  XMoveWindow(d_, window_, x * scale_, y * scale_);
}

void X11Window::ReadRefresh() {
  int x = 0, y = 0;
  // Before Map the desktop's corner stands in for the centre, as the window opens there.
  if (shown_) Centre(x, y);
  const double hz = MonitorRefreshHz(d_, x, y);
  // Whole hertz, as display modes are named; nonsense counts as 60.
  const double rounded = static_cast<double>(static_cast<int>(hz + 0.5));
  // 59.94 Hz counts as 60 and gives about 16.67 ms. An unknown rate comes as 0 and, like anything
  // that rounds to less than 20, takes the same value.
  refreshMillis_ = rounded >= 20 ? 1000.0 / rounded : 1000.0 / 60.0;
}
