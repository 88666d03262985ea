#include "host/sdl/sdl_window.h"

#include <SDL_syswm.h>
// Xlib's macros of everyday words; the code here needs none of them.
#undef None
#undef Status
#undef Bool

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix/clock.h"
#include "host/x11/desktop_scale.h"
#include "host/x11/x11_desktop.h"

namespace {

using host::kHeight;
using host::kWidth;

}  // namespace

// ---------------------------------------------------------------------------
// The desktop's scale. On a high-density desktop the window is k times the
// picture's size in device pixels and shows the picture enlarged by whole
// pixels; everything the program sees (the picture, the desktop's size, the
// window's outer size and position, the mouse) stays in 640 x 432 units.
// Other video drivers, or neither setting, give 1. The window then takes the
// largest scale up to the one asked for at which it fits the screen and
// SDL's largest window.
int DesktopScale() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return 1;
  if (const char* gdk = std::getenv("GDK_SCALE"); gdk && gdk[0]) return ScaleFromGdkScale(gdk);
  if (const std::optional<std::string> dpi = XftDpi()) return ScaleFromXftDpi(*dpi);
  return 1;
}

desktop::Room RoomFor(const SDL_Rect& room, int frameW, int frameH) {
  return desktop::Room{room.w, room.h, frameW, frameH, kLargestSdlWindow, kLargestSdlWindow};
}

bool DisplayRoom(int display, SDL_Rect& room) {
  if (display < 0) display = 0;
  if (SDL_GetDisplayUsableBounds(display, &room) == 0 && room.w > 0 && room.h > 0) return true;
  return SDL_GetDisplayBounds(display, &room) == 0 && room.w > 0 && room.h > 0;
}

int DisplayAt(int x, int y) {
  const SDL_Point p{x, y};
  const int display = SDL_GetPointDisplayIndex(&p);
  return display >= 0 ? display : 0;
}

int WindowDepth(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return XWindowDepth(info.info.x11.display, info.info.x11.window);
}

bool DrawsNowhere(const char* driver) {
  return !driver || std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy";
}

void UseX11WhenDisplayNamed() {
  if (const char* display = std::getenv("DISPLAY"); display && display[0]) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

std::string DisplayProblem(const char* sdlError) {
  const char* display = std::getenv("DISPLAY");
  std::string text;
  if (display == nullptr || display[0] == '\0') {
    text = "DISPLAY is not set: there is no X display to open the window on";
  } else {
    text = std::string("cannot open the X display DISPLAY=") + display;
  }
  if (sdlError && sdlError[0]) text += std::string(" (SDL: ") + sdlError + ")";
  return text;
}

// ---------------------------------------------------------------------------

SdlWindow::~SdlWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool SdlWindow::Create(const std::string& caption, host::StartupFailure& failure, std::string& detail) {
  // Fitted to the display the window opens on (it opens at the desktop's corner).
  SDL_Rect room{0, 0, kWidth, kHeight};
  DisplayRoom(DisplayAt(0, 0), room);
  askedScale_ = DesktopScale();
  scale_ = desktop::FitScale(askedScale_, kWidth, kHeight, RoomFor(room));
  const int fullW = kWidth * scale_, fullH = kHeight * scale_;
  window_ = SDL_CreateWindow(caption.c_str(), 0, 0, fullW, fullH, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!window_) {
    failure = host::StartupFailure::Window;
    detail = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMaximumSize(window_, fullW, fullH);

  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_) {
    // The picture's pixels are 0xFFRRGGBB; a window that keeps its pixels
    // the same way (the top byte alpha or unused) takes them without any
    // conversion, a plain copy instead of a pixel-by-pixel one.
    const Uint32 windowFormat = SDL_GetWindowPixelFormat(window_);
    const Uint32 format = windowFormat == SDL_PIXELFORMAT_RGB888 || windowFormat == SDL_PIXELFORMAT_ARGB8888
                              ? windowFormat
                              : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
    texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  }
  if (!renderer_ || !texture_) {
    failure = host::StartupFailure::GraphicsPlane;
    detail = std::string("cannot create the picture of the window: ") + SDL_GetError();
    // Said plainly where it is the screen's colour depth: SDL draws in
    // software onto the window in 15, 16 and 24 bits, and knows neither a
    // palette (8) nor 10-bit channels (30).
    if (const int depth = WindowDepth(window_); depth != 15 && depth != 16 && depth != 24 && depth > 0)
      detail = "the screen has " + std::to_string(depth) + "-bit colour (depth " + std::to_string(depth) +
               "), which this program cannot draw on: SDL's software drawing needs a screen of depth 15, 16 "
               "or 24. Start the X server or the session at depth 24 (" + detail + ")";
    return false;
  }
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  // Everything is drawn in picture pixels; each becomes a scale x scale block.
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  SDL_RenderSetScale(renderer_, static_cast<float>(scale_), static_cast<float>(scale_));
  const std::vector<uint32_t> black(static_cast<size_t>(kWidth) * kHeight, 0xFF000000u);
  SDL_UpdateTexture(texture_, nullptr, black.data(), kWidth * 4);
  return true;
}

void SdlWindow::FitWithFrame(int left, int right, int top, int bottom) {
  if (shown_) return;
  SDL_Rect room{0, 0, kWidth, kHeight};
  DisplayRoom(DisplayAt(0, 0), room);
  const int k = desktop::FitScale(askedScale_, kWidth, kHeight, RoomFor(room, left + right, top + bottom));
  if (k == scale_) return;
  scale_ = k;
  const int fullW = kWidth * k, fullH = kHeight * k;
  SDL_SetWindowMaximumSize(window_, fullW, fullH);
  SDL_SetWindowSize(window_, fullW, fullH);
  SDL_RenderSetScale(renderer_, static_cast<float>(k), static_cast<float>(k));
}

void SdlWindow::FitAgain(const SDL_Rect& room) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  const int k = desktop::FitScale(askedScale_, kWidth, kHeight, RoomFor(room, left + right, top + bottom));
  // A window the player made smaller keeps its part of the picture.
  int w = kWidth * scale_, h = kHeight * scale_;
  SDL_GetWindowSize(window_, &w, &h);
  const int pw = std::min(kWidth, w / scale_), ph = std::min(kHeight, h / scale_);
  scale_ = k;
  SDL_SetWindowMaximumSize(window_, kWidth * k, kHeight * k);
  SDL_SetWindowSize(window_, pw * k, ph * k);
  SDL_RenderSetScale(renderer_, static_cast<float>(k), static_cast<float>(k));
  // Kept inside the room, frame included (SDL places the client area).
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  const int outerW = pw * k + left + right, outerH = ph * k + top + bottom;
  const int ox = std::max(room.x, std::min(x - left, room.x + room.w - outerW));
  const int oy = std::max(room.y, std::min(y - top, room.y + room.h - outerH));
  SDL_SetWindowPosition(window_, ox + left, oy + top);
  Redraw();
}

SDL_Point SdlWindow::Centre() const {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
  return SDL_Point{x + w / 2, y + h / 2};
}

void SdlWindow::Show(bool framed, const std::function<void(const SDL_Event&)>& onEvent) {
  if (shown_) return;
  shown_ = true;
  SDL_ShowWindow(window_);
  Redraw();

  // The frame's size is known only once a window manager has framed the
  // window; give it a moment. Without a window manager there is no frame
  // to wait for, and the title screen comes at once.
  if (!framed) return;
  const int64_t start = MonotonicMicros();
  int64_t exposedAt = -1;
  for (;;) {
    const int64_t now = MonotonicMicros();
    if (now - start > 300000 || (exposedAt >= 0 && now - exposedAt > 40000)) break;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
        (top > 0 || left > 0 || bottom > 0 || right > 0)) {
      break;
    }
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, 5)) {
      if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED && exposedAt < 0)
        exposedAt = MonotonicMicros();
      onEvent(ev);
    }
  }
}

void SdlWindow::UpdatePicture(const uint32_t* pixels, const SDL_Rect& r) {
  SDL_UpdateTexture(texture_, &r, pixels + static_cast<size_t>(r.y) * kWidth + r.x,
                    kWidth * static_cast<int>(sizeof(uint32_t)));
}

ScrollLayout SdlWindow::CurrentLayout() const {
  int w = kWidth * scale_, h = kHeight * scale_;
  SDL_GetWindowSize(window_, &w, &h);
  return LayoutFor(w / scale_, h / scale_);
}

bool SdlWindow::ShowsWholePicture() const {
  if (scale_ != 1 || !view_.AtOrigin()) return false;
  const ScrollLayout l = CurrentLayout();
  return !l.hbar && !l.vbar && l.w == kWidth && l.h == kHeight;
}

// Only the changed part is copied onto the window and sent to the display,
// instead of clearing and copying all of it (a quarter of the game's CPU time).
bool SdlWindow::CopyPartToWindow(const SDL_Rect& r) {
  if (SDL_RenderCopy(renderer_, texture_, &r, &r) != 0 || SDL_RenderFlush(renderer_) != 0) return false;
  return SDL_UpdateWindowSurfaceRects(window_, &r, 1) == 0;
}

void SdlWindow::FillRect(int x, int y, int w, int h, Uint8 grey) {
  if (w <= 0 || h <= 0) return;
  SDL_SetRenderDrawColor(renderer_, grey, grey, grey, 255);
  const SDL_Rect r{x, y, w, h};
  SDL_RenderFillRect(renderer_, &r);
}

void SdlWindow::Redraw() {
  const ScrollLayout l = CurrentLayout();
  view_.Clamp(l);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const int sw = std::min(l.viewW, kWidth - view_.X());
  const int sh = std::min(l.viewH, kHeight - view_.Y());
  if (sw > 0 && sh > 0) {
    const SDL_Rect src{view_.X(), view_.Y(), sw, sh};
    const SDL_Rect dst{0, 0, sw, sh};
    SDL_RenderCopy(renderer_, texture_, &src, &dst);
  }
  if (l.hbar) {
    FillRect(0, l.h - kBarThickness, l.viewW, kBarThickness, 200);
    const Thumb t = ThumbFor(l.viewW, l.viewW, l.maxX, view_.X());
    FillRect(t.pos, l.h - kBarThickness + 2, t.len, kBarThickness - 4, 120);
  }
  if (l.vbar) {
    FillRect(l.w - kBarThickness, 0, kBarThickness, l.viewH, 200);
    const Thumb t = ThumbFor(l.viewH, l.viewH, l.maxY, view_.Y());
    FillRect(l.w - kBarThickness + 2, t.pos, kBarThickness - 4, t.len, 120);
  }
  if (l.hbar && l.vbar) FillRect(l.viewW, l.viewH, kBarThickness, kBarThickness, 200);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::OnSizeChanged() {
  int w = kWidth, h = kHeight;
  SDL_GetWindowSize(window_, &w, &h);
  // Without a window manager the size limit is only a hint: enforce it.
  const int fullW = kWidth * scale_, fullH = kHeight * scale_;
  if (w > fullW || h > fullH) SDL_SetWindowSize(window_, std::min(w, fullW), std::min(h, fullH));
  Redraw();
}

void SdlWindow::OnMouseDown(const SDL_MouseButtonEvent& b) {
  if (b.button != SDL_BUTTON_LEFT) return;
  if (view_.Press(CurrentLayout(), b.x / scale_, b.y / scale_)) Redraw();
}

void SdlWindow::OnMouseUp(const SDL_MouseButtonEvent& b) {
  if (b.button == SDL_BUTTON_LEFT) view_.Release();
}

void SdlWindow::OnMouseMotion(const SDL_MouseMotionEvent& m) {
  if (view_.Motion(CurrentLayout(), m.x / scale_, m.y / scale_)) Redraw();
}

void SdlWindow::OnWheel(const SDL_MouseWheelEvent& w) {
  int dx = w.x, dy = w.y;
  if (w.direction == SDL_MOUSEWHEEL_FLIPPED) {
    dx = -dx;
    dy = -dy;
  }
  if (view_.Wheel(CurrentLayout(), dx, dy, (SDL_GetModState() & KMOD_SHIFT) != 0)) Redraw();
}

host::Size SdlWindow::ScreenSize() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0) return {mode.w / scale_, mode.h / scale_};
  return {kWidth, kHeight};
}

host::Size SdlWindow::OuterSize() const {
  const int k = scale_;
  int w = kWidth * k, h = kHeight * k;
  SDL_GetWindowSize(window_, &w, &h);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  return {(w + left + right + k / 2) / k, (h + top + bottom + k / 2) / k};
}

void SdlWindow::MoveOuter(int x, int y) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = 0;
  // SDL places the client area; the frame's corner is left and above it.
  SDL_SetWindowPosition(window_, x * scale_ + left, y * scale_ + top);
}

double SdlWindow::RefreshMillis() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 20)
    return 1000.0 / mode.refresh_rate;
  return 1000.0 / 60.0;
}
