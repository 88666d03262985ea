#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
// Xlib's macros of everyday words; the code here needs none of them.
#undef None
#undef Status
#undef Bool

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/posix/clock.h"
#include "host/posix/resource_limits.h"
#include "host/posix/end_signals.h"
#include "host/posix/fatal_fault.h"
#include "host/posix/instance_lock.h"
#include "host/sdl/sdl_beeper.h"
#include "host/sdl/sdl_events.h"
#include "host/sdl/sdl_window.h"
#include "host/x11/x11_compose.h"
#include "host/x11/x11_desktop.h"
#include "host/x11/x11_errors.h"
#include "host/x11/x11_present.h"

namespace {

using host::kHeight;
using host::kWidth;

// How long a window manager may take to say how large its frame will be.
constexpr int64_t kFrameWaitMicros = 200000;

// Without a display SDL falls back to drivers that draw nowhere; a window
// nobody can see is no window, unless such a driver was asked for by name.
bool DrawsNowhereUnasked() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return driver && DrawsNowhere(driver) && !(asked && std::string_view(asked).find(driver) != std::string_view::npos);
}

// The X display named opens when this program asks for it itself.
bool XDisplayOpens() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !name[0]) return false;
  Display* d = XOpenDisplay(name);
  if (!d) return false;
  XCloseDisplay(d);
  return true;
}

// Why SDL's video could not start, said as what it is: SDL says only that
// its driver is not available, whether the display is missing, the process
// has run out of descriptors (the X connection needs two), or memory ran
// out inside the X library (a display that opens when asked directly).
void VideoFailure(const std::string& sdlError, host::StartupFailure& failure, std::string& detail) {
  if (std::optional<std::string> shortage = DescriptorShortage(2)) {
    failure = host::StartupFailure::Other;
    detail = *shortage;
  } else if (XDisplayOpens()) {
    failure = host::StartupFailure::Window;
    detail = "SDL could not start its video on the X display, which opens: out of memory (SDL: " + sdlError + ")";
  } else {
    failure = host::StartupFailure::NoDisplay;
    detail = DisplayProblem(sdlError.c_str());
  }
}

}  // namespace

// Members in the order they are taken down (the reverse of this): the
// sound first, then the events' hooks and the direct presents, then the
// window, then SDL's video.
struct SdlHost::Impl {
  struct Video {
    ~Video() {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      // Audio still up means the beeper left its device open for the
      // process's end to close (see Beeper): SDL_Quit would close it now.
      if (!SDL_WasInit(SDL_INIT_AUDIO)) SDL_Quit();
    }
  } video;
  SdlWindow window;
  std::unique_ptr<SdlEvents> events;
  Display* xdisplay = nullptr;  // the X connection under the window, when there is one
  XWindow xwindow = 0;
  // A window manager frames the window: asked once, at the opening (and
  // taken as so where there is no X connection to ask).
  bool framed = true;
  X11Present direct;
  std::unique_ptr<Beeper> beeper;

  // Shows one part of a frame: straight to the X window where it can,
  // queued there until the frame's end. False when the window is to be
  // drawn whole once the frame's parts are in the picture.
  bool ShowPart(const uint32_t* pixels, host::Rect part) {
    const int x0 = std::clamp(part.x, 0, kWidth);
    const int y0 = std::clamp(part.y, 0, kHeight);
    const int x1 = std::clamp(part.x + part.w, 0, kWidth);
    const int y1 = std::clamp(part.y + part.h, 0, kHeight);
    if (x1 <= x0 || y1 <= y0) return true;
    const SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    // The texture is always brought up to date, for redraws.
    window.UpdatePicture(pixels, r);
    if (!window.Shown()) return true;  // kept for the moment the window appears
    if (window.ShowsWholePicture()) {
      if (direct.Ready()) {
        direct.Put(pixels, host::Rect{r.x, r.y, r.w, r.h});
        return true;
      }
      if (window.CopyPartToWindow(r)) return true;
    }
    return false;
  }

  // Looks for the X connection under SDL's window: waits block on it, a
  // flood is taken apart there, and frames go straight to the window.
  void FindXConnection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.Window(), &info) || info.subsystem != SDL_SYSWM_X11) return;
    xdisplay = info.info.x11.display;
    xwindow = info.info.x11.window;
    // From here on, for SDL's requests as for ours.
    ToleratePassingXErrors();
    events->AttachX(xdisplay);
    direct.SetUp(xdisplay, xwindow);
    framed = WindowManagerRunning(xdisplay);
  }
};

SdlHost::SdlHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SdlHost::~SdlHost() = default;

std::unique_ptr<SdlHost> SdlHost::Open(const std::string& initialCaption, host::StartupFailure& failure,
                                       std::string& detailUtf8) {
  failure = host::StartupFailure::None;
  detailUtf8.clear();
  // The software renderer straight onto the window's framebuffer, never
  // waiting for the display's refresh: by far the cheapest present here.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  InstallEndSignals();
  SkipComposeTable();
  // SDL lists every X screen's outputs from screen 0 on and opens its
  // window on the first: where DISPLAY names another screen (":0.1"), only
  // that screen is to be seen, as the X server's default screen alone.
  if (ScreenInDisplayName(std::getenv("DISPLAY")) > 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  UseX11WhenDisplayNamed();

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const std::string sdlError = SDL_GetError();
    SDL_Quit();
    VideoFailure(sdlError, failure, detailUtf8);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->events = std::make_unique<SdlEvents>(impl->window);
  if (DrawsNowhereUnasked()) {
    failure = host::StartupFailure::NoDisplay;
    detailUtf8 = DisplayProblem(nullptr);
    return nullptr;
  }
  if (!impl->window.Create(initialCaption, failure, detailUtf8)) return nullptr;
  impl->FindXConnection();
  // Under a window manager the frame counts too: the window fits the work
  // area with it, and is never pushed off the screen's edge by it.
  if (impl->xdisplay && impl->framed) {
    if (const std::optional<FrameExtents> f = RequestFrameExtents(impl->xdisplay, impl->xwindow, kFrameWaitMicros))
      impl->window.FitWithFrame(f->left, f->right, f->top, f->bottom);
  }
  impl->beeper = std::make_unique<Beeper>();
  return std::unique_ptr<SdlHost>(new SdlHost(std::move(impl)));
}

bool SdlHost::PollEvent(host::Event& e) {
  return impl_->events->Poll(e);
}

bool SdlHost::WaitEvent(host::Event& e, int64_t timeoutMicros) {
  return impl_->events->Wait(e, timeoutMicros);
}

bool SdlHost::CloseRequested() { return impl_->events->CloseAsked(); }

void SdlHost::ShowWindow() {
  impl_->window.Show(impl_->framed, [this](const SDL_Event& ev) { impl_->events->Translate(ev); });
}

void SdlHost::Present(const uint32_t* pixels, std::span<const host::Rect> parts) {
  bool redraw = false;
  for (const host::Rect& part : parts) redraw |= !impl_->ShowPart(pixels, part);
  // The frame's parts in one write; a whole redraw once they are all in.
  if (impl_->direct.Flush()) impl_->events->NoteXRead();
  if (redraw) impl_->window.Redraw();
}

double SdlHost::RefreshMillis() { return impl_->window.RefreshMillis(); }

void SdlHost::SleepMillis(int ms) {
  impl_->events->Sleep(ms);
}

int64_t SdlHost::MonotonicMicros() { return ::MonotonicMicros(); }

int64_t SdlHost::LocalMicrosOfDay() { return ::LocalMicrosOfDay(); }

void SdlHost::Beep() { impl_->beeper->Beep(); }

host::Size SdlHost::ScreenSize() { return impl_->window.ScreenSize(); }

host::Size SdlHost::WindowOuterSize() { return impl_->window.OuterSize(); }

void SdlHost::MoveWindowOuter(int x, int y) { impl_->window.MoveOuter(x, y); }

void SdlHost::SetTitle(const std::string& utf8) {
  SDL_SetWindowTitle(impl_->window.Window(), utf8.c_str());
  SetFaultCaption(utf8);  // a crash report is captioned with the window's current title
}

bool SdlHost::TextInputActive() { return SDL_IsTextInputActive() == SDL_TRUE; }

bool SdlHost::SetTextInput(bool on) {
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
  return (SDL_IsTextInputActive() == SDL_TRUE) == on;
}

host::LockOutcome SdlHost::AcquireInstanceLock(const std::string& name) { return AcquireUserLock(name); }

void SdlHost::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
  // Every box the program shows tells of a failure, after which it ends
  // with exit code 1: an end signal while the box shows ends it so at once,
  // and a box SDL shows from a child of its own goes with the program.
  ExitOnEndSignals(1);
  ChildrenDieWithThisProcess();
  // A box never belongs to a window that was never shown.
  ShowBox(impl_->window.Shown() ? impl_->window.Window() : nullptr, captionUtf8, textUtf8, icon);
}
