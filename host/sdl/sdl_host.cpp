#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// For XESetWireToEvent: events are looked at as the connection reads them.
#include <X11/Xlibint.h>
#undef min
#undef max
// Xlib's macros of everyday words; the code here needs none of them.
#undef None
#undef Status
#undef Bool
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <numbers>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "host/x11/desktop_scale.h"
#include "host/posix/fatal_fault.h"
#include "screen/font.h"
#include "host/posix/instance_lock.h"
#include "screen/message_box.h"
#include "screen/sjis.h"

namespace {

using host::kHeight;
using host::kWidth;

// The view scrolls in whole text cells.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 18;

constexpr int kBarThickness = 12;
constexpr int kMinThumb = 16;
constexpr int kWheelCells = 3;  // cells scrolled by one notch of the wheel

constexpr int kToneRate = 22050;
constexpr int kToneHz = 880;
constexpr int kToneMillis = 60;
// The sound device stays open this long after a tone, for the next one;
// then it is closed, so that silence costs nothing.
constexpr auto kDeviceLinger = std::chrono::milliseconds(1500);

// A backlog of X events this long is a flood (a stopped window that keys
// were sent to, a storm of keyboard remappings), taken apart before SDL
// sees it.
constexpr int kFloodEvents = 256;
constexpr int64_t kFloodReadMicros = 200000;
constexpr int kFloodPauseMillis = 5;
constexpr int64_t kSdlUpkeepMicros = 5000000;
constexpr int64_t kXLookMicros = 1000;

// SIGTERM (the session ending) and SIGINT (Ctrl+C in the terminal) ask the
// program to close, as the window's close box does. They interrupt any wait.
volatile std::sig_atomic_t gEndSignalled = 0;
void OnEndSignal(int) { gEndSignalled = 1; }

int64_t MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void WriteToStderr(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

Uint32 BoxFlags(host::BoxIcon icon) {
  switch (icon) {
    case host::BoxIcon::Exclamation: return SDL_MESSAGEBOX_WARNING;
    case host::BoxIcon::Stop:
    case host::BoxIcon::Error: break;
  }
  return SDL_MESSAGEBOX_ERROR;
}

bool ShowOwnBox(SDL_Window* parent, const std::string& caption, const std::string& text,
                host::BoxIcon icon);

void ShowBox(SDL_Window* parent, const std::string& caption, const std::string& text,
             host::BoxIcon icon) {
  // stderr first: the box may be impossible (no display) or never looked at.
  WriteToStderr(caption, text);
  // SDL's own box draws with the X server's core fonts, which show Japanese
  // as raw JIS bytes; it is only the fallback when the game's fonts are missing.
  if (ShowOwnBox(parent, caption, text, icon)) return;
  SDL_ShowSimpleMessageBox(BoxFlags(icon), caption.c_str(), text.c_str(), parent);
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
// The desktop's scale factor. On a high-density desktop the window is k times
// the picture's size in device pixels and shows the picture enlarged by whole
// pixels; everything the program sees (the picture, the desktop's size, the
// window's outer size and position, the mouse) stays in 640 x 432 units.
//
// The scale asked for is read as X11 desktops tell it, first match wins:
//   1. GDK_SCALE, the whole-number window scale of the session (as GTK reads it);
//   2. the X resource Xft.dpi, 96 for each step of the scale (GNOME, KDE and
//      Xfce write it from their scale setting).
// A fractional scale counts as the whole number below it (1.5 is 1): the
// picture is never blurred. A malformed value, other video drivers, or
// neither setting, give 1. The window then takes the largest scale up to the
// one asked for at which it fits the screen (see desktop_scale.h).

// The Xft.dpi resource, through the X library SDL has loaded already;
// nothing when there is none. A connection of its own: SDL's is not exposed
// without the X headers.
std::optional<std::string> XftDpi() {
  void* lib = SDL_LoadObject("libX11.so.6");
  if (!lib) return std::nullopt;
  using OpenDisplay = void* (*)(const char*);
  using GetDefault = char* (*)(void*, const char*, const char*);
  using CloseDisplay = int (*)(void*);
  const auto open = reinterpret_cast<OpenDisplay>(SDL_LoadFunction(lib, "XOpenDisplay"));
  const auto get = reinterpret_cast<GetDefault>(SDL_LoadFunction(lib, "XGetDefault"));
  const auto close = reinterpret_cast<CloseDisplay>(SDL_LoadFunction(lib, "XCloseDisplay"));
  std::optional<std::string> dpi;
  if (open && get && close) {
    if (void* display = open(nullptr)) {
      if (const char* value = get(display, "Xft", "dpi")) dpi = value;
      close(display);
    }
  }
  SDL_UnloadObject(lib);
  return dpi;
}

// The scale the desktop asks for, before it is fitted to the screen.
int DesktopScale() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string_view(driver) != "x11") return 1;
  if (const char* gdk = std::getenv("GDK_SCALE"); gdk && gdk[0]) return ScaleFromGdkScale(gdk);
  if (const std::optional<std::string> dpi = XftDpi()) return ScaleFromXftDpi(*dpi);
  return 1;
}

// The part of a display that windows may cover (its usable bounds, without
// panels and docks), or the whole display when that is unknown.
bool DisplayRoom(int display, SDL_Rect& room) {
  if (display < 0) display = 0;
  if (SDL_GetDisplayUsableBounds(display, &room) == 0 && room.w > 0 && room.h > 0) return true;
  return SDL_GetDisplayBounds(display, &room) == 0 && room.w > 0 && room.h > 0;
}

// The display that holds the desktop's point (x, y); the first one when none does.
int DisplayAt(int x, int y) {
  const SDL_Point p{x, y};
  const int display = SDL_GetPointDisplayIndex(&p);
  return display >= 0 ? display : 0;
}

// Neither a display nor a way to show a window: drivers that draw nowhere.
bool DrawsNowhere(const char* driver) {
  return !driver || std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy";
}

// ---------------------------------------------------------------------------
// The program's own message box (message_box.h) in a window of its own:
// sized to its text, never larger than the screen, centred on it. Enter,
// Esc, Space, a click on OK or closing the window dismiss it; so does the
// end of the program asked by SIGTERM. False, with nothing shown, when the
// fonts or a display are missing.

// The box's next event. SDL_WaitEvent wakes itself by sending an event to one
// of our windows over a second X connection; that request can reach the
// server after the box's window is gone, and Xlib's default handler then ends
// the process over a BadWindow. On X the box blocks on its connection itself.
bool NextBoxEvent(Display* x, SDL_Event& ev) {
  if (!x) return SDL_WaitEvent(&ev) == 1;
  for (;;) {
    if (SDL_PollEvent(&ev)) return true;
    if (XEventsQueued(x, QueuedAfterReading) > 0) continue;
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  }
}

bool ShowOwnBox(SDL_Window* parent, const std::string& caption, const std::string& text,
                host::BoxIcon icon) {
  std::string problem;
  if (!FontsOpen() && !OpenFonts(problem)) return false;
  // Drawn as the main window is: in software straight onto the window,
  // without loading any OpenGL driver.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // Video brought up here is taken down again; SDL as a whole too when
  // nothing else of it was up (a start-up failure after the host is gone).
  const bool ownSdl = SDL_WasInit(SDL_INIT_EVERYTHING) == 0;
  const bool ownVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (ownVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (ownSdl) SDL_Quit();
    return false;
  }
  struct VideoGuard {
    bool ownSdl, ownVideo;
    ~VideoGuard() {
      if (ownSdl) SDL_Quit();
      else if (ownVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  } videoGuard{ownSdl, ownVideo};
  if (DrawsNowhere(SDL_GetCurrentVideoDriver())) return false;

  const int display = parent ? SDL_GetWindowDisplayIndex(parent) : DisplayAt(0, 0);
  SDL_Rect room{0, 0, host::kWidth, host::kHeight};
  DisplayRoom(display, room);
  const Text sjis = Utf8ToSjis(text);
  // The desktop's scale, as far as the box fits the screen at it.
  int k = FitScale(DesktopScale(), 240 + 2 * kMessageBoxScreenMargin, 80 + 2 * kMessageBoxScreenMargin,
                   room.w, room.h);
  MessageBoxLayout layout;
  for (;; --k) {
    layout = LayoutMessageBoxOnScreen(sjis, room.w / k, room.h / k);
    if (k == 1 || (layout.width * k <= room.w && layout.height * k <= room.h)) break;
  }
  const std::vector<uint32_t> picture = DrawMessageBox(layout, icon);
  const int w = layout.width * k, h = layout.height * k;

  const std::string oldType = SDL_GetHint(SDL_HINT_X11_WINDOW_TYPE) ? SDL_GetHint(SDL_HINT_X11_WINDOW_TYPE) : "";
  SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  SDL_Window* window = SDL_CreateWindow(caption.c_str(), room.x + (room.w - w) / 2, room.y + (room.h - h) / 2,
                                        w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
  if (oldType.empty()) SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
  else SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, oldType.c_str());
  if (!window) return false;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                                      layout.width, layout.height)
                                  : nullptr;
  if (!texture) {
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return false;
  }
  SDL_UpdateTexture(texture, nullptr, picture.data(), layout.width * 4);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  const auto redraw = [&] {
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  };
  // The box takes keys, never text: no input method behind it.
  const bool textInput = SDL_IsTextInputActive() == SDL_TRUE;
  SDL_StopTextInput();
  SDL_ShowWindow(window);
  SDL_RaiseWindow(window);
  redraw();

  const Uint32 id = SDL_GetWindowID(window);
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  Display* const x = SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11 ? wm.info.x11.display : nullptr;
  bool pressed = false;  // the button was pressed and not yet released
  for (bool done = false; !done;) {
    SDL_Event ev;
    if (!NextBoxEvent(x, ev)) break;
    switch (ev.type) {
      case SDL_QUIT:
        done = true;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.windowID != id) break;
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN) redraw();
        break;
      case SDL_KEYDOWN:
        if (ev.key.windowID != id) break;
        switch (ev.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_RETURN2:
          case SDLK_KP_ENTER:
          case SDLK_ESCAPE:
          case SDLK_SPACE: done = true; break;
          default: break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ev.button.windowID == id && ev.button.button == SDL_BUTTON_LEFT)
          pressed = OnMessageBoxButton(layout, ev.button.x / k, ev.button.y / k);
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.windowID == id && ev.button.button == SDL_BUTTON_LEFT) {
          done = pressed && OnMessageBoxButton(layout, ev.button.x / k, ev.button.y / k);
          pressed = false;
        }
        break;
      default:
        break;
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  if (textInput) SDL_StartTextInput();
  return true;
}

// ---------------------------------------------------------------------------
// The keyboard, read as a US QWERTY layout while the input method is off.

constexpr std::string_view kUnshifted = "1234567890-=[]\\;',./`";
constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";

std::optional<host::NamedKey> NamedKeyFor(SDL_Keycode sym, Uint16 mod) {
  using host::NamedKey;
  switch (sym) {
    case SDLK_RIGHT: return NamedKey::Right;
    case SDLK_LEFT: return NamedKey::Left;
    case SDLK_UP: return NamedKey::Up;
    case SDLK_DOWN: return NamedKey::Down;
    case SDLK_HOME: return NamedKey::Home;
    case SDLK_END: return NamedKey::End;
    case SDLK_PAGEUP: return NamedKey::PageUp;
    case SDLK_PAGEDOWN: return NamedKey::PageDown;
    case SDLK_INSERT: return NamedKey::Insert;
    case SDLK_DELETE: return NamedKey::Delete;
    case SDLK_CLEAR:
    case SDLK_KP_CLEAR: return NamedKey::Clear;
    case SDLK_EXECUTE: return NamedKey::Execute;
    case SDLK_F1: return NamedKey::F1;
    case SDLK_F2: return NamedKey::F2;
    case SDLK_F3: return NamedKey::F3;
    case SDLK_F4: return NamedKey::F4;
    case SDLK_F5: return NamedKey::F5;
    case SDLK_F6: return NamedKey::F6;
    case SDLK_F7: return NamedKey::F7;
    case SDLK_F8: return NamedKey::F8;
    case SDLK_F9: return NamedKey::F9;
    case SDLK_F10: return NamedKey::F10;
    case SDLK_F11: return NamedKey::F11;
    case SDLK_F12: return NamedKey::F12;
    default: break;
  }
  // The keypad without Num Lock is the cursor block, its 5 the Clear key.
  if (!(mod & KMOD_NUM)) {
    switch (sym) {
      case SDLK_KP_8: return NamedKey::Up;
      case SDLK_KP_2: return NamedKey::Down;
      case SDLK_KP_4: return NamedKey::Left;
      case SDLK_KP_6: return NamedKey::Right;
      case SDLK_KP_7: return NamedKey::Home;
      case SDLK_KP_1: return NamedKey::End;
      case SDLK_KP_9: return NamedKey::PageUp;
      case SDLK_KP_3: return NamedKey::PageDown;
      case SDLK_KP_0: return NamedKey::Insert;
      case SDLK_KP_PERIOD: return NamedKey::Delete;
      case SDLK_KP_5: return NamedKey::Clear;
      default: break;
    }
  }
  return std::nullopt;
}

// The character a key types, or -1 for none.
int CharacterFor(SDL_Keycode sym, Uint16 mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool caps = (mod & KMOD_CAPS) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: break;
  }
  // Alt with a key is a menu shortcut, never a typed character.
  if (alt && !ctrl) return -1;
  if (sym == SDLK_SPACE) return 32;
  if (sym >= SDLK_a && sym <= SDLK_z) {
    if (ctrl) return sym - SDLK_a + 1;
    return (shift != caps) ? sym - SDLK_a + 'A' : sym - SDLK_a + 'a';
  }
  if (ctrl) {
    switch (sym) {
      case SDLK_LEFTBRACKET: return 27;
      case SDLK_BACKSLASH: return 28;
      case SDLK_RIGHTBRACKET: return 29;
      default: return -1;
    }
  }
  if (mod & KMOD_NUM) {
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return '1' + (sym - SDLK_KP_1);
    if (sym == SDLK_KP_0) return '0';
    if (sym == SDLK_KP_PERIOD) return '.';
  }
  switch (sym) {
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_EQUALS: return '=';
    default: break;
  }
  if (sym > 0 && sym < 128) {
    if (const size_t i = kUnshifted.find(static_cast<char>(sym)); i != std::string_view::npos)
      return shift ? kShifted[i] : kUnshifted[i];
    if (sym >= 33 && sym <= 126) return sym;  // a mark of another layout, as it comes
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Scroll bars of a window smaller than the picture.

struct Layout {
  int w = kWidth, h = kHeight;  // client area
  bool hbar = false, vbar = false;
  int viewW = kWidth, viewH = kHeight;  // the part of it that shows the picture
  int maxX = 0, maxY = 0;               // largest view offsets, whole cells
};

int RoundUpTo(int v, int step) { return (v + step - 1) / step * step; }

Layout LayoutFor(int w, int h) {
  Layout l;
  l.w = w;
  l.h = h;
  l.hbar = kWidth - w > kCellWidth;
  l.vbar = kHeight - h > kCellHeight;
  l.viewW = std::max(0, w - (l.vbar ? kBarThickness : 0));
  l.viewH = std::max(0, h - (l.hbar ? kBarThickness : 0));
  l.maxX = l.hbar ? RoundUpTo(std::max(0, kWidth - l.viewW), kCellWidth) : 0;
  l.maxY = l.vbar ? RoundUpTo(std::max(0, kHeight - l.viewH), kCellHeight) : 0;
  return l;
}

struct Thumb {
  int pos = 0, len = 0;
};

Thumb ThumbFor(int track, int view, int maxOff, int off) {
  Thumb t;
  if (track <= 0) return t;
  t.len = maxOff > 0 ? static_cast<int>(static_cast<int64_t>(track) * view / (view + maxOff)) : track;
  t.len = std::clamp(t.len, std::min(kMinThumb, track), track);
  t.pos = maxOff > 0 ? static_cast<int>(static_cast<int64_t>(track - t.len) * off / maxOff) : 0;
  return t;
}

int OffsetForThumb(int track, int len, int maxOff, int cell, int pos) {
  if (track - len <= 0 || maxOff <= 0) return 0;
  const double f = std::clamp(static_cast<double>(pos) / (track - len), 0.0, 1.0);
  const int cells = static_cast<int>(std::lround(f * maxOff / cell));
  return std::clamp(cells * cell, 0, maxOff);
}

// ---------------------------------------------------------------------------
// The beep, on a thread of its own that owns everything of SDL's audio: the
// game only asks for a tone and goes on. The sound device is opened for a
// tone (not at start-up, which it would slow down) and closed again once
// the tones have stopped for a while, so that a silent game keeps no audio
// thread awake.
class Beeper {
 public:
  Beeper() {
    // Signals meant for the program (SIGTERM, SIGINT) go to the game's
    // thread, where they end its waits; never to this one.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~Beeper() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;

  // One beep at a time: while one is asked for or still sounding, a new one
  // is dropped.
  void Beep() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (requested_ || sounding_) return;
      requested_ = true;
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return requested_ || stop_; });
      if (stop_) break;
      requested_ = false;
      sounding_ = true;
      lock.unlock();
      Sound();
      lock.lock();
      sounding_ = false;
      if (!wake_.wait_for(lock, kDeviceLinger, [this] { return requested_ || stop_; })) {
        lock.unlock();
        CloseDevice();
        lock.lock();
      }
    }
    lock.unlock();
    CloseDevice();
    // What SDL kept for this thread (its error text) goes with it.
    SDL_TLSCleanup();
  }

  void Sound() {
    if (!OpenDevice()) return;
    SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(int16_t)));
    SDL_PauseAudioDevice(device_, 0);
    // Until the tone has been played (or the program ends).
    for (int waited = 0; SDL_GetQueuedAudioSize(device_) > 0 && waited < 4 * kToneMillis; waited += 5) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_; })) break;
    }
  }

  bool OpenDevice() {
    if (device_ != 0) return true;
    if (failed_) return false;
    // On its own: a failing audio driver must not take the video down with it.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return NoDevice(SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = kToneRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      const std::string why = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return NoDevice(why.c_str());
    }
    if (tone_.empty()) {
      // A sine with short ramps at both ends, so that it starts and stops without a click.
      const int n = kToneRate * kToneMillis / 1000;
      const int ramp = kToneRate * 5 / 1000;
      tone_.resize(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const double envelope =
            std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(n - 1 - i) / ramp});
        tone_[static_cast<size_t>(i)] = static_cast<int16_t>(
            8000.0 * envelope * std::sin(2.0 * std::numbers::pi * kToneHz * i / kToneRate));
      }
    }
    return true;
  }

  void CloseDevice() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
  }

  // The game goes on without sound; the player is told once why there is no beep.
  bool NoDevice(const char* why) {
    failed_ = true;
    std::fprintf(stderr, "typesaber: no sound device (%s); the beep is silent.\n", why);
    return false;
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stop_ = false;
  bool sounding_ = false;
  SDL_AudioDeviceID device_ = 0;  // only this thread touches it
  bool failed_ = false;
  std::vector<int16_t> tone_;
};

}  // namespace

void ShowSystemMessageBox(const std::string& captionUtf8, const std::string& textUtf8,
                          host::BoxIcon icon) {
  ShowBox(nullptr, captionUtf8, textUtf8, icon);
}

bool FaultBoxRequested() { return std::getenv(kFaultBoxTextVar) != nullptr; }

int RunFaultBox() {
  const char* text = std::getenv(kFaultBoxTextVar);
  const char* caption = std::getenv(kFaultBoxCaptionVar);
  const std::string textUtf8 = text ? text : "";
  const std::string captionUtf8 = caption ? caption : "";
  // Nothing started from here shows the box again.
  unsetenv(kFaultBoxTextVar);
  unsetenv(kFaultBoxCaptionVar);
  // SIGTERM (or a hangup, or Ctrl+C) ends the box at once: it has nothing to save.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
  // The report is on stderr already: without fonts or a display, nothing more.
  ShowOwnBox(nullptr, captionUtf8, textUtf8, host::BoxIcon::Error);
  SDL_Quit();
  return 0;
}

// ---------------------------------------------------------------------------

namespace {

// What the X connection reads is looked at as it is read, whoever reads it
// (SDL reads on its own while it takes events): a close request is noted at
// once, and while a backlog of events waits, releases of keys other than the
// modifiers are dropped before they are queued. SDL looks through the whole
// queue at every key release, for a press that would make it a repeat: over a
// backlog of thousands of keys that costs minutes. The program never reads
// those releases. One X connection a process has these hooks.
struct ReadHooks {
  Display* display = nullptr;
  Atom wmProtocols = 0, wmDeleteWindow = 0;
  std::atomic<bool>* closeRequested = nullptr;
  std::array<bool, 256> modifier{};  // by keycode
  int (*keyRelease)(Display*, XEvent*, xEvent*) = nullptr;
  int (*clientMessage)(Display*, XEvent*, xEvent*) = nullptr;
} gReadHooks;

// Called by Xlib with the connection locked: no call of Xlib's here.
int ReadKeyRelease(Display* d, XEvent* re, xEvent* wire) {
  if (!gReadHooks.keyRelease(d, re, wire)) return 0;
  return QLength(d) < kFloodEvents || gReadHooks.modifier[re->xkey.keycode & 0xFF];
}

int ReadClientMessage(Display* d, XEvent* re, xEvent* wire) {
  if (!gReadHooks.clientMessage(d, re, wire)) return 0;
  if (re->xclient.message_type == gReadHooks.wmProtocols &&
      static_cast<Atom>(re->xclient.data.l[0]) == gReadHooks.wmDeleteWindow)
    gReadHooks.closeRequested->store(true);
  return 1;
}

void HookReads(Display* d, Atom wmProtocols, Atom wmDeleteWindow, std::atomic<bool>* closeRequested) {
  if (gReadHooks.display) return;
  ReadHooks h;
  h.display = d;
  h.wmProtocols = wmProtocols;
  h.wmDeleteWindow = wmDeleteWindow;
  h.closeRequested = closeRequested;
  int first = 0, last = 0;
  XDisplayKeycodes(d, &first, &last);
  for (int k = std::max(first, 0); k <= std::min(last, 255); ++k)
    h.modifier[static_cast<size_t>(k)] = IsModifierKey(XkbKeycodeToKeysym(d, static_cast<KeyCode>(k), 0, 0));
  if (XModifierKeymap* map = XGetModifierMapping(d)) {
    for (int i = 0; i < 8 * map->max_keypermod; ++i)
      if (map->modifiermap[i] != 0) h.modifier[map->modifiermap[i]] = true;
    XFreeModifiermap(map);
  }
  gReadHooks = h;
  gReadHooks.keyRelease = XESetWireToEvent(d, KeyRelease, ReadKeyRelease);
  gReadHooks.clientMessage = XESetWireToEvent(d, ClientMessage, ReadClientMessage);
}

void UnhookReads(Display* d) {
  if (gReadHooks.display != d) return;
  XESetWireToEvent(d, KeyRelease, gReadHooks.keyRelease);
  XESetWireToEvent(d, ClientMessage, gReadHooks.clientMessage);
  gReadHooks = ReadHooks{};
}

}  // namespace

struct SdlHost::Impl {
  bool videoUp = false;
  bool watching = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  // Holds the last frame presented: exposes and scrolling redraw from it.
  SDL_Texture* texture = nullptr;
  std::unique_ptr<Beeper> beeper;

  // The X connection under SDL's window, when there is one: waits block on
  // it directly, and a flood of events is taken apart there (TameFlood).
  Display* xdisplay = nullptr;
  Window xwindow = 0;
  XImage* ximage = nullptr;  // describes the picture's rows for direct presents
  GC xgc = nullptr;

  // Set as the request arrives (an event watch runs when SDL queues an
  // event, and TameFlood finds one in a backlog), however full the queues.
  std::atomic<bool> closeRequested{false};

  std::deque<host::Event> pending;

  bool shown = false;

  int scale = 1;  // device pixels per picture pixel (see DesktopScale)
  int viewX = 0, viewY = 0;
  enum class Drag { None, Horizontal, Vertical } drag = Drag::None;
  int dragGrab = 0;  // pointer position within the thumb when the drag began

  bool leftShift = false, rightShift = false, leftCtrl = false, rightCtrl = false;

  ~Impl() {
    if (xdisplay) {
      EndDirectPresent();
      UnhookReads(xdisplay);
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // The window is gone at once; the sound may take a moment to stop.
    beeper.reset();
    if (watching) SDL_DelEventWatch(&Impl::Watch, this);
    if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
  }

  static int SDLCALL Watch(void* self, SDL_Event* ev) {
    if (ev->type == SDL_QUIT || (ev->type == SDL_WINDOWEVENT && ev->window.event == SDL_WINDOWEVENT_CLOSE))
      static_cast<Impl*>(self)->closeRequested.store(true);
    return 1;
  }

  void FindXConnection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    xdisplay = info.info.x11.display;
    xwindow = info.info.x11.window;
    HookReads(xdisplay, XInternAtom(xdisplay, "WM_PROTOCOLS", 0), XInternAtom(xdisplay, "WM_DELETE_WINDOW", 0),
              &closeRequested);
    SetUpDirectPresent();
  }

  // A frame goes to the X window straight from the picture's rows when the
  // window shows them one to one: 0xFFRRGGBB is what a 24-bit window with
  // 32-bit pixels takes, and a plain image request needs no
  // round trip to the server, where SDL's shared-memory image waits for one
  // at every frame. The texture is still brought up to date, for redraws.
  void SetUpDirectPresent() {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(xdisplay, xwindow, &a) || a.depth != 24 || !a.visual) return;
    const Visual* v = a.visual;
    // SDL may have chosen a DirectColor visual (for gamma ramps); its pixels
    // are the same words, which is what SDL's own images send.
    if ((v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xFF0000 ||
        v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
      return;
    int count = 0;
    bool thirtyTwo = false;
    if (XPixmapFormatValues* formats = XListPixmapFormats(xdisplay, &count)) {
      for (int i = 0; i < count; ++i)
        if (formats[i].depth == 24) thirtyTwo = formats[i].bits_per_pixel == 32;
      XFree(formats);
    }
    if (!thirtyTwo) return;
    ximage = XCreateImage(xdisplay, a.visual, 24, ZPixmap, 0, nullptr, kWidth, kHeight, 32, kWidth * 4);
    if (!ximage) return;
    ximage->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    xgc = XCreateGC(xdisplay, xwindow, 0, nullptr);
  }

  bool PresentDirect(const uint32_t* pixels, const SDL_Rect& r) {
    if (!ximage || !xgc || scale != 1 || viewX != 0 || viewY != 0) return false;
    const Layout l = CurrentLayout();
    if (l.hbar || l.vbar || l.w != kWidth || l.h != kHeight) return false;
    ximage->data = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels));
    XPutImage(xdisplay, xwindow, xgc, ximage, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
    ximage->data = nullptr;
    XFlush(xdisplay);
    return true;
  }

  void EndDirectPresent() {
    if (ximage) XDestroyImage(ximage);  // its data is the caller's, and null here
    if (xgc) XFreeGC(xdisplay, xgc);
    ximage = nullptr;
    xgc = nullptr;
  }

  // A backlog is read in full and taken apart before SDL sees it. The read
  // hooks (HookReads) have dropped the releases read into a long queue and
  // noted any close; here the releases queued before it grew long go too,
  // and a storm of keyboard remappings counts once. The rest goes back, in
  // order, for SDL.
  void TameFlood() {
    ReadX();
    if (XEventsQueued(xdisplay, QueuedAlready) < kFloodEvents) return;
    // Everything the server has to send, within bounds: it sends a backlog
    // as fast as it is read, so the reading goes on until it pauses.
    const int64_t until = MonotonicNow() + kFloodReadMicros;
    for (;;) {
      const int64_t left = until - MonotonicNow();
      if (left <= 0) break;
      pollfd p{ConnectionNumber(xdisplay), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<int64_t>(kFloodPauseMillis, (left + 999) / 1000))) <= 0) break;
      ReadX();
    }
    std::vector<XEvent> kept;
    kept.reserve(static_cast<size_t>(XEventsQueued(xdisplay, QueuedAlready)));
    std::optional<size_t> lastMapping;
    while (XEventsQueued(xdisplay, QueuedAlready) > 0) {
      XEvent ev;
      XPeekEvent(xdisplay, &ev);
      if (ev.type == GenericEvent) break;  // extension events stay as they are, with all after them
      XNextEvent(xdisplay, &ev);
      if (ev.type == KeyRelease && !gReadHooks.modifier[ev.xkey.keycode & 0xFF]) continue;
      if (ev.type == MappingNotify) {
        // Each one makes the whole keymap be fetched again: the last one will do.
        if (lastMapping && kept[*lastMapping].xmapping.request == ev.xmapping.request)
          kept[*lastMapping].type = 0;
        lastMapping = kept.size();
      }
      kept.push_back(ev);
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
      if (it->type != 0) XPutBackEvent(xdisplay, &*it);
  }

  // A window manager that follows the desktop conventions names its check
  // window on the root window, and the check window names itself.
  bool WindowManagerRunning() {
    const Atom check = XInternAtom(xdisplay, "_NET_SUPPORTING_WM_CHECK", 0);
    const auto checkWindowOf = [&](Window w) -> Window {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      Window found = 0;
      if (XGetWindowProperty(xdisplay, w, check, 0, 1, 0, XA_WINDOW, &type, &format, &items, &after, &data) == 0 &&
          data) {
        if (type == XA_WINDOW && format == 32 && items == 1) found = *reinterpret_cast<Window*>(data);
        XFree(data);
      }
      return found;
    };
    // A check window left behind by a window manager that has gone no longer
    // exists: that error means "no window manager", not the end of the program.
    XSync(xdisplay, 0);
    previousErrorHandler = XSetErrorHandler(&Impl::IgnoreBadWindow);
    const Window wm = checkWindowOf(DefaultRootWindow(xdisplay));
    const bool running = wm != 0 && checkWindowOf(wm) == wm;
    XSync(xdisplay, 0);
    XSetErrorHandler(previousErrorHandler);
    return running;
  }

  static inline int (*previousErrorHandler)(Display*, XErrorEvent*) = nullptr;
  static int IgnoreBadWindow(Display* d, XErrorEvent* e) {
    if (e->error_code == BadWindow) return 0;
    return previousErrorHandler ? previousErrorHandler(d, e) : 0;
  }

  // Reads what the server has sent into Xlib's queue, without taking any.
  void ReadX() {
    XEvent none;
    XCheckIfEvent(xdisplay, &none, [](Display*, XEvent*, XPointer) -> int { return 0; }, nullptr);
  }

  // Moves SDL's events to `pending`; scrolling and redraws are done here.
  // SDL looks at the X connection with several system calls every time it
  // is asked; it is asked only when there is something to take (and now and
  // then regardless, for its own upkeep such as keeping the screen saver off).
  // A pump of the program's (every eleventh statement) looks at the X
  // connection at most once a millisecond; a wait always looks.
  void TakeSdlEvents(bool always = true) {
    const int64_t now = MonotonicNow();
    if (!always && now - lastXLook < kXLookMicros &&
        SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0)
      return;
    lastXLook = now;
    if (xdisplay) {
      // Events may wait in Xlib's queue, in the buffer under it (filled while
      // a present waited for the server), or on the connection: this looks
      // at all three, with one read at most.
      const bool fromX = XEventsQueued(xdisplay, QueuedAfterReading) > 0;
      if (fromX) TameFlood();
      else if (now - lastSdlPump < kSdlUpkeepMicros &&
               SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0)
        return;
    }
    lastSdlPump = now;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) Translate(ev);
  }
  int64_t lastSdlPump = 0;
  int64_t lastXLook = 0;

  // Blocks until the window system has something for us or `deadline`
  // (monotonic microseconds) passes. Any signal ends it too (SIGTERM then
  // arrives as a close at the next look at SDL's events).
  void BlockUntil(int64_t deadline) {
    const int64_t left = deadline - MonotonicNow();
    if (left <= 0) return;
    if (!xdisplay) {
      SDL_Event ev;
      const int ms = static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1 << 30));
      if (SDL_WaitEventTimeout(&ev, ms)) Translate(ev);
      return;
    }
    // TakeSdlEvents has just read what there was, down to the connection:
    // nothing waits above it.
    if (XEventsQueued(xdisplay, QueuedAlready) > 0) return;
    pollfd p{ConnectionNumber(xdisplay), POLLIN, 0};
    timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    ppoll(&p, 1, deadline == INT64_MAX ? nullptr : &ts, nullptr);
  }

  // The client area's layout in picture pixels.
  Layout CurrentLayout() const {
    int w = kWidth * scale, h = kHeight * scale;
    SDL_GetWindowSize(window, &w, &h);
    return LayoutFor(w / scale, h / scale);
  }

  void ClampView(const Layout& l) {
    viewX = std::clamp(viewX / kCellWidth * kCellWidth, 0, l.maxX);
    viewY = std::clamp(viewY / kCellHeight * kCellHeight, 0, l.maxY);
  }

  void FillRect(int x, int y, int w, int h, Uint8 grey) {
    if (w <= 0 || h <= 0) return;
    SDL_SetRenderDrawColor(renderer, grey, grey, grey, 255);
    const SDL_Rect r{x, y, w, h};
    SDL_RenderFillRect(renderer, &r);
  }

  void Redraw() {
    const Layout l = CurrentLayout();
    ClampView(l);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const int sw = std::min(l.viewW, kWidth - viewX);
    const int sh = std::min(l.viewH, kHeight - viewY);
    if (sw > 0 && sh > 0) {
      const SDL_Rect src{viewX, viewY, sw, sh};
      const SDL_Rect dst{0, 0, sw, sh};
      SDL_RenderCopy(renderer, texture, &src, &dst);
    }
    if (l.hbar) {
      FillRect(0, l.h - kBarThickness, l.viewW, kBarThickness, 200);
      const Thumb t = ThumbFor(l.viewW, l.viewW, l.maxX, viewX);
      FillRect(t.pos, l.h - kBarThickness + 2, t.len, kBarThickness - 4, 120);
    }
    if (l.vbar) {
      FillRect(l.w - kBarThickness, 0, kBarThickness, l.viewH, 200);
      const Thumb t = ThumbFor(l.viewH, l.viewH, l.maxY, viewY);
      FillRect(l.w - kBarThickness + 2, t.pos, kBarThickness - 4, t.len, 120);
    }
    if (l.hbar && l.vbar) FillRect(l.viewW, l.viewH, kBarThickness, kBarThickness, 200);
    SDL_RenderPresent(renderer);
  }

  // The window shows the whole picture, unscrolled and unscaled: only the
  // changed part is copied onto the window and sent to the display, instead
  // of clearing and copying all of it (a quarter of the game's CPU time).
  bool PresentPart(const SDL_Rect& r) {
    if (scale != 1 || viewX != 0 || viewY != 0) return false;
    const Layout l = CurrentLayout();
    if (l.hbar || l.vbar || l.w != kWidth || l.h != kHeight) return false;
    if (SDL_RenderCopy(renderer, texture, &r, &r) != 0 || SDL_RenderFlush(renderer) != 0) return false;
    return SDL_UpdateWindowSurfaceRects(window, &r, 1) == 0;
  }

  void ScrollTo(int x, int y) {
    const int oldX = viewX, oldY = viewY;
    viewX = x;
    viewY = y;
    ClampView(CurrentLayout());
    if (viewX != oldX || viewY != oldY) Redraw();
  }

  void OnSizeChanged() {
    int w = kWidth, h = kHeight;
    SDL_GetWindowSize(window, &w, &h);
    // Without a window manager the size limit is only a hint: enforce it.
    const int fullW = kWidth * scale, fullH = kHeight * scale;
    if (w > fullW || h > fullH) SDL_SetWindowSize(window, std::min(w, fullW), std::min(h, fullH));
    Redraw();
  }

  // A click on a scroll bar: the thumb starts a drag, the track beside it
  // moves one page (whole cells) towards the click.
  void OnMouseDown(SDL_MouseButtonEvent b) {
    if (b.button != SDL_BUTTON_LEFT) return;
    b.x /= scale;
    b.y /= scale;
    const Layout l = CurrentLayout();
    if (l.hbar && b.y >= l.h - kBarThickness && b.x < l.viewW) {
      const Thumb t = ThumbFor(l.viewW, l.viewW, l.maxX, viewX);
      const int page = std::max(kCellWidth, l.viewW / kCellWidth * kCellWidth);
      if (b.x < t.pos) ScrollTo(viewX - page, viewY);
      else if (b.x >= t.pos + t.len) ScrollTo(viewX + page, viewY);
      else { drag = Drag::Horizontal; dragGrab = b.x - t.pos; }
    } else if (l.vbar && b.x >= l.w - kBarThickness && b.y < l.viewH) {
      const Thumb t = ThumbFor(l.viewH, l.viewH, l.maxY, viewY);
      const int page = std::max(kCellHeight, l.viewH / kCellHeight * kCellHeight);
      if (b.y < t.pos) ScrollTo(viewX, viewY - page);
      else if (b.y >= t.pos + t.len) ScrollTo(viewX, viewY + page);
      else { drag = Drag::Vertical; dragGrab = b.y - t.pos; }
    }
  }

  void OnMouseMotion(SDL_MouseMotionEvent m) {
    if (drag == Drag::None) return;
    m.x /= scale;
    m.y /= scale;
    const Layout l = CurrentLayout();
    if (drag == Drag::Horizontal) {
      const Thumb t = ThumbFor(l.viewW, l.viewW, l.maxX, viewX);
      ScrollTo(OffsetForThumb(l.viewW, t.len, l.maxX, kCellWidth, m.x - dragGrab), viewY);
    } else {
      const Thumb t = ThumbFor(l.viewH, l.viewH, l.maxY, viewY);
      ScrollTo(viewX, OffsetForThumb(l.viewH, t.len, l.maxY, kCellHeight, m.y - dragGrab));
    }
  }

  void OnWheel(const SDL_MouseWheelEvent& w) {
    int dx = w.x, dy = w.y;
    if (w.direction == SDL_MOUSEWHEEL_FLIPPED) { dx = -dx; dy = -dy; }
    const Layout l = CurrentLayout();
    // A plain wheel scrolls across when there is nothing to scroll down.
    if ((SDL_GetModState() & KMOD_SHIFT) || (!l.vbar && l.hbar)) { dx = dx ? dx : -dy; dy = 0; }
    ScrollTo(viewX + dx * kWheelCells * kCellWidth, viewY - dy * kWheelCells * kCellHeight);
  }

  void SetModifier(host::Modifier m, bool& side, bool other, bool down) {
    const bool before = side || other;
    side = down;
    const bool after = side || other;
    if (before != after) pending.push_back(host::Event::Mod(m, after));
  }

  // True when the key was Shift or Ctrl.
  bool OnModifierKey(SDL_Keycode sym, bool down) {
    switch (sym) {
      case SDLK_LSHIFT: SetModifier(host::Modifier::Shift, leftShift, rightShift, down); return true;
      case SDLK_RSHIFT: SetModifier(host::Modifier::Shift, rightShift, leftShift, down); return true;
      case SDLK_LCTRL: SetModifier(host::Modifier::Ctrl, leftCtrl, rightCtrl, down); return true;
      case SDLK_RCTRL: SetModifier(host::Modifier::Ctrl, rightCtrl, leftCtrl, down); return true;
      default: return false;
    }
  }

  void OnKeyDown(const SDL_KeyboardEvent& k) {
    const SDL_Keycode sym = k.keysym.sym;
    // The modifiers as they are now: a driven keyboard may let Shift go
    // before the key's own release.
    const Uint16 mod = k.keysym.mod;
    if (OnModifierKey(sym, true)) return;
    if (const auto named = NamedKeyFor(sym, mod)) {
      pending.push_back(host::Event::Named(*named, (mod & KMOD_SHIFT) != 0));
      return;
    }
    const int c = CharacterFor(sym, mod);
    if (c < 0) return;
    // With the input method on, printable text arrives as TEXTINPUT.
    if (SDL_IsTextInputActive() && c >= 32 && c != 127) return;
    pending.push_back(host::Event::Char(static_cast<uint8_t>(c)));
  }

  void OnTextInput(const char* utf8) {
    if (!SDL_IsTextInputActive()) return;
    for (const char b : Utf8ToSjis(utf8)) pending.push_back(host::Event::Char(static_cast<uint8_t>(b)));
  }

  // Turns one SDL event into host events on `pending`; scrolling and
  // redrawing are done here and give no event.
  void Translate(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            Redraw();
            pending.push_back(host::Event::RepaintRequest());
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            OnSizeChanged();
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            drag = Drag::None;
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        OnKeyDown(ev.key);
        break;
      case SDL_KEYUP:
        OnModifierKey(ev.key.keysym.sym, false);
        break;
      case SDL_TEXTINPUT:
        OnTextInput(ev.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        OnMouseDown(ev.button);
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT) drag = Drag::None;
        break;
      case SDL_MOUSEMOTION:
        OnMouseMotion(ev.motion);
        break;
      case SDL_MOUSEWHEEL:
        OnWheel(ev.wheel);
        break;
      default:
        break;
    }
  }

  bool CloseAsked() const { return closeRequested.load() || gEndSignalled != 0; }

  bool TakePending(host::Event& e) {
    if (pending.empty()) return false;
    e = pending.front();
    pending.pop_front();
    return true;
  }

  // Puts the window on the desktop with the last frame given, once.
  void Show() {
    if (shown) return;
    shown = true;
    SDL_ShowWindow(window);
    Redraw();

    // The frame's size is known only once a window manager has framed the
    // window; give it a moment. Without a window manager there is no frame
    // to wait for, and the title screen comes at once.
    if (xdisplay && !WindowManagerRunning()) return;
    const int64_t start = MonotonicNow();
    int64_t exposedAt = -1;
    for (;;) {
      const int64_t now = MonotonicNow();
      if (now - start > 300000 || (exposedAt >= 0 && now - exposedAt > 40000)) break;
      int top = 0, left = 0, bottom = 0, right = 0;
      if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
          (top > 0 || left > 0 || bottom > 0 || right > 0)) {
        break;
      }
      SDL_Event ev;
      if (SDL_WaitEventTimeout(&ev, 5)) {
        if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_EXPOSED && exposedAt < 0)
          exposedAt = MonotonicNow();
        Translate(ev);
      }
    }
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
  struct sigaction end {};
  end.sa_handler = OnEndSignal;
  sigemptyset(&end.sa_mask);
  sigaction(SIGTERM, &end, nullptr);
  sigaction(SIGINT, &end, nullptr);

  auto impl = std::make_unique<Impl>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = host::StartupFailure::NoDisplay;
    detailUtf8 = DisplayProblem(SDL_GetError());
    return nullptr;
  }
  impl->videoUp = true;
  SDL_AddEventWatch(&Impl::Watch, impl.get());
  impl->watching = true;
  // Without a display SDL falls back to drivers that draw nowhere; a window
  // nobody can see is no window, unless such a driver was asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") &&
      !(asked && std::string_view(asked).find(driver) != std::string_view::npos)) {
    failure = host::StartupFailure::NoDisplay;
    detailUtf8 = DisplayProblem(nullptr);
    return nullptr;
  }

  // Fitted to the display the window opens on (it opens at the desktop's corner).
  SDL_Rect room{0, 0, kWidth, kHeight};
  DisplayRoom(DisplayAt(0, 0), room);
  impl->scale = FitScale(DesktopScale(), kWidth, kHeight, room.w, room.h);
  const int fullW = kWidth * impl->scale, fullH = kHeight * impl->scale;
  impl->window = SDL_CreateWindow(initialCaption.c_str(), 0, 0, fullW, fullH,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!impl->window) {
    failure = host::StartupFailure::Window;
    detailUtf8 = std::string("cannot create the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMaximumSize(impl->window, fullW, fullH);

  impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (impl->renderer) {
    // The picture's pixels are 0xFFRRGGBB; a window that keeps its pixels
    // the same way (the top byte alpha or unused) takes them without any
    // conversion, a plain copy instead of a pixel-by-pixel one.
    const Uint32 windowFormat = SDL_GetWindowPixelFormat(impl->window);
    const Uint32 format = windowFormat == SDL_PIXELFORMAT_RGB888 || windowFormat == SDL_PIXELFORMAT_ARGB8888
                              ? windowFormat
                              : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
    impl->texture = SDL_CreateTexture(impl->renderer, format,
                                      SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  }
  if (!impl->renderer || !impl->texture) {
    failure = host::StartupFailure::GraphicsPlane;
    detailUtf8 = std::string("cannot create the picture of the window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetTextureBlendMode(impl->texture, SDL_BLENDMODE_NONE);
  // Everything is drawn in picture pixels; each becomes a scale x scale block.
  SDL_SetTextureScaleMode(impl->texture, SDL_ScaleModeNearest);
  SDL_RenderSetScale(impl->renderer, static_cast<float>(impl->scale), static_cast<float>(impl->scale));
  const std::vector<uint32_t> black(static_cast<size_t>(kWidth) * kHeight, 0xFF000000u);
  SDL_UpdateTexture(impl->texture, nullptr, black.data(), kWidth * 4);

  impl->FindXConnection();
  impl->beeper = std::make_unique<Beeper>();
  return std::unique_ptr<SdlHost>(new SdlHost(std::move(impl)));
}

bool SdlHost::PollEvent(host::Event& e) {
  if (impl_->TakePending(e)) return true;
  impl_->TakeSdlEvents(false);
  return impl_->TakePending(e);
}

bool SdlHost::WaitEvent(host::Event& e, int64_t timeoutMicros) {
  const int64_t deadline = timeoutMicros < 0 ? INT64_MAX : MonotonicNow() + timeoutMicros;
  for (;;) {
    if (impl_->TakePending(e)) return true;
    impl_->TakeSdlEvents();
    if (impl_->TakePending(e)) return true;
    // Events that mean nothing to the program (the mouse, focus) do not end the wait.
    if (impl_->CloseAsked() || MonotonicNow() >= deadline) return false;
    impl_->BlockUntil(deadline);
  }
}

bool SdlHost::CloseRequested() { return impl_->CloseAsked(); }

void SdlHost::Present(const uint32_t* pixels, host::Rect dirty) {
  const int x0 = std::clamp(dirty.x, 0, kWidth);
  const int y0 = std::clamp(dirty.y, 0, kHeight);
  const int x1 = std::clamp(dirty.x + dirty.w, 0, kWidth);
  const int y1 = std::clamp(dirty.y + dirty.h, 0, kHeight);
  if (x1 > x0 && y1 > y0) {
    const SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    SDL_UpdateTexture(impl_->texture, &r, pixels + static_cast<size_t>(y0) * kWidth + x0,
                      kWidth * static_cast<int>(sizeof(uint32_t)));
    if (impl_->shown && (impl_->PresentDirect(pixels, r) || impl_->PresentPart(r))) return;
  }
  // Kept for the moment the window appears; until then nothing reaches the screen.
  if (!impl_->shown) return;
  impl_->Redraw();
}

double SdlHost::RefreshMillis() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(impl_->window);
  if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 20)
    return 1000.0 / mode.refresh_rate;
  return 1000.0 / 60.0;
}

void SdlHost::SleepMillis(int ms) {
  // Events that come meanwhile are kept, in order, for the next pump; only
  // a close ends the sleep.
  const int64_t deadline = MonotonicNow() + static_cast<int64_t>(std::max(ms, 0)) * 1000;
  for (;;) {
    impl_->TakeSdlEvents();
    if (impl_->CloseAsked() || MonotonicNow() >= deadline) return;
    impl_->BlockUntil(deadline);
  }
}

int64_t SdlHost::MonotonicMicros() { return MonotonicNow(); }

int64_t SdlHost::LocalMicrosOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const int seconds = std::min(local.tm_sec, 59);  // a leap second stays within the day
  return (int64_t{(local.tm_hour * 60 + local.tm_min) * 60 + seconds}) * 1000000 + ts.tv_nsec / 1000;
}

void SdlHost::Beep() { impl_->beeper->Beep(); }

host::Size SdlHost::ScreenSize() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(impl_->window);
  if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0)
    return {mode.w / impl_->scale, mode.h / impl_->scale};
  return {kWidth, kHeight};
}

host::Size SdlHost::WindowOuterSize() {
  const int k = impl_->scale;
  int w = kWidth * k, h = kHeight * k;
  SDL_GetWindowSize(impl_->window, &w, &h);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(impl_->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  return {(w + left + right + k / 2) / k, (h + top + bottom + k / 2) / k};
}

void SdlHost::MoveWindowOuter(int x, int y) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(impl_->window, &top, &left, &bottom, &right) != 0) top = left = 0;
  // SDL places the client area; the frame's corner is left and above it.
  SDL_SetWindowPosition(impl_->window, x * impl_->scale + left, y * impl_->scale + top);
}

void SdlHost::SetTitle(const std::string& utf8) {
  SDL_SetWindowTitle(impl_->window, utf8.c_str());
  SetFaultCaption(utf8);  // a crash report is captioned with the window's current title
}

bool SdlHost::TextInputActive() { return SDL_IsTextInputActive() == SDL_TRUE; }

bool SdlHost::SetTextInput(bool on) {
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
  return (SDL_IsTextInputActive() == SDL_TRUE) == on;
}

host::LockOutcome SdlHost::AcquireInstanceLock(const std::string& name) { return AcquireUserLock(name); }

void SdlHost::ShowWindow() { impl_->Show(); }

void SdlHost::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
  // A box never belongs to a window that was never shown.
  ShowBox(impl_->shown ? impl_->window : nullptr, captionUtf8, textUtf8, icon);
}
