// The game's window on the SDL desktop: created hidden, shown once, its
// picture kept in a texture (exposes and scrolling redraw from it), scaled by
// a whole number on a high-density desktop, scrolled when the window is
// smaller than the picture. Also what SDL says of the displays it lies on.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/host.h"
#include "host/desktop/scroll_view.h"
#include "host/desktop/window_scale.h"

// The scale the desktop asks for, before it is fitted to the screen: on X11,
// GDK_SCALE first, then the resource Xft.dpi (96 for each step), rounded to
// a whole number (halves up), so the picture is never blurred.
int DesktopScale();
// SDL makes no window wider or higher than this.
inline constexpr int kLargestSdlWindow = 16384;
// The room for a window of the desktop's scale on `room`, less a frame.
desktop::Room RoomFor(const SDL_Rect& room, int frameW = 0, int frameH = 0);
// The part of a display that windows may cover (its usable bounds, without
// panels and docks), or the whole display when that is unknown.
bool DisplayRoom(int display, SDL_Rect& room);
// The display that holds the desktop's point (x, y); the first one when none does.
int DisplayAt(int x, int y);
// The colour depth of the window's X visual; 0 off X.
int WindowDepth(SDL_Window* window);
// Neither a display nor a way to show a window: drivers that draw nowhere.
bool DrawsNowhere(const char* driver);
// Why no display could be opened, in words.
std::string DisplayProblem(const char* sdlError);
// A display named (DISPLAY) is the one to open windows on: SDL would
// otherwise go on to try Wayland when it cannot be opened, and that probe's
// complaints (no XDG_RUNTIME_DIR, no compositor) would hide the true reason.
// SDL_VIDEODRIVER, when set, still decides. For each start of SDL's video
// (SDL_Quit forgets it).
void UseX11WhenDisplayNamed();

class SdlWindow {
 public:
  SdlWindow() = default;
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // With SDL's video up: client area 640 x 432 (640k x 432k device pixels
  // on a desktop scaled by k), black, at (0, 0), hidden. False, with
  // `failure` and `detail` set, when it cannot be made.
  bool Create(const std::string& caption, host::StartupFailure& failure, std::string& detail);
  // Fits the scale again, before the window is shown, now that the frame a
  // window manager puts around it is known (device pixels a side): the
  // window, frame included, must fit the display's work area.
  void FitWithFrame(int left, int right, int top, int bottom);

  // Puts the window on the desktop with the last picture given, once. Under
  // a window manager (`framed`) it waits a moment for the frame, whose size
  // is known only then; `onEvent` takes what comes meanwhile.
  void Show(bool framed, const std::function<void(const SDL_Event&)>& onEvent);
  bool Shown() const { return shown_; }

  // Takes `r` of the 640 x 432 picture into the texture.
  void UpdatePicture(const uint32_t* pixels, const SDL_Rect& r);
  // True when the window shows the whole picture one to one: unscaled,
  // unscrolled, at full size. Only then may a present copy just a part.
  bool ShowsWholePicture() const;
  // Copies `r` of the texture to the same place of the window (ShowsWholePicture only).
  bool CopyPartToWindow(const SDL_Rect& r);
  // Clears the window and draws the visible part of the picture and the bars.
  void Redraw();

  // The screen changed (a new resolution, a monitor): the scale fitted to
  // `room`, the monitor's part that windows may cover, by the rule of the
  // start-up, and the window kept on it.
  void FitAgain(const SDL_Rect& room);
  // The centre of the client area on the desktop: which monitor it is on.
  SDL_Point Centre() const;

  // The window's events that are not the game's: a resize, the bars.
  void OnSizeChanged();
  void OnMouseDown(const SDL_MouseButtonEvent& b);
  void OnMouseUp(const SDL_MouseButtonEvent& b);
  void OnMouseMotion(const SDL_MouseMotionEvent& m);
  void OnWheel(const SDL_MouseWheelEvent& w);
  void OnFocusLost() { view_.Release(); }

  // Geometry in picture pixels.
  host::Size ScreenSize() const;
  host::Size OuterSize() const;
  void MoveOuter(int x, int y);
  double RefreshMillis() const;

  SDL_Window* Window() const { return window_; }
  int Scale() const { return scale_; }

 private:
  ScrollLayout CurrentLayout() const;
  void FillRect(int x, int y, int w, int h, Uint8 grey);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the last picture presented
  int scale_ = 1;                   // device pixels per picture pixel
  int askedScale_ = 1;              // the desktop's, before fitting
  ScrollView view_;
  bool shown_ = false;
};
