#include "host/sdl/sdl_message_box.h"

#include <SDL_syswm.h>
// Xlib's macros of everyday words; the code here needs none of them.
#undef None
#undef Status
#undef Bool

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/posix/fatal_fault.h"
#include "host/sdl/box_picture.h"
#include "host/sdl/sdl_window.h"
#include "host/x11/x11_connection.h"
#include "text/font.h"
#include "text/sjis.h"

namespace {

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


// The program's own message box (box_picture.h) in a window of its own:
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
    if (XEventsAfterReading(x)) continue;
    if (!WaitForX(x, -1)) return false;
  }
}

// Where the box goes and at which scale: the desktop's, as far as the box
// fits the screen at it, centred on the display of its parent.
struct BoxPlace {
  MessageBoxLayout layout;
  int k = 1;
  SDL_Rect rect{};
};

BoxPlace PlaceBox(SDL_Window* parent, const std::string& text) {
  const int display = parent ? SDL_GetWindowDisplayIndex(parent) : DisplayAt(0, 0);
  SDL_Rect room{0, 0, host::kWidth, host::kHeight};
  DisplayRoom(display, room);
  const Text sjis = Utf8ToSjis(text);
  BoxPlace place;
  place.k = desktop::FitScale(DesktopScale(), 240 + 2 * kMessageBoxScreenMargin, 80 + 2 * kMessageBoxScreenMargin,
                              RoomFor(room));
  for (;; --place.k) {
    place.layout = LayoutMessageBoxOnScreen(sjis, room.w / place.k, room.h / place.k);
    if (place.k == 1 ||
        (place.layout.width * place.k <= room.w && place.layout.height * place.k <= room.h))
      break;
  }
  const int w = place.layout.width * place.k, h = place.layout.height * place.k;
  place.rect = SDL_Rect{room.x + (room.w - w) / 2, room.y + (room.h - h) / 2, w, h};
  return place;
}

// A hidden dialog window, always on top.
SDL_Window* CreateBoxWindow(const std::string& caption, const SDL_Rect& r) {
  const std::string oldType = SDL_GetHint(SDL_HINT_X11_WINDOW_TYPE) ? SDL_GetHint(SDL_HINT_X11_WINDOW_TYPE) : "";
  SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  SDL_Window* window =
      SDL_CreateWindow(caption.c_str(), r.x, r.y, r.w, r.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
  if (oldType.empty()) SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
  else SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, oldType.c_str());
  return window;
}

// Enter, Esc, Space, a click on OK (pressed and released on it) or closing
// the window dismiss the box; so does the end of the program.
bool Dismisses(const SDL_Event& ev, Uint32 id, const MessageBoxLayout& layout, int k, bool& pressed) {
  switch (ev.type) {
    case SDL_QUIT: return true;
    case SDL_WINDOWEVENT: return ev.window.windowID == id && ev.window.event == SDL_WINDOWEVENT_CLOSE;
    case SDL_KEYDOWN:
      if (ev.key.windowID != id) return false;
      switch (ev.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
        case SDLK_ESCAPE:
        case SDLK_SPACE: return true;
        default: return false;
      }
    case SDL_MOUSEBUTTONDOWN:
      if (ev.button.windowID == id && ev.button.button == SDL_BUTTON_LEFT)
        pressed = OnMessageBoxButton(layout, ev.button.x / k, ev.button.y / k);
      return false;
    case SDL_MOUSEBUTTONUP:
      if (ev.button.windowID == id && ev.button.button == SDL_BUTTON_LEFT) {
        const bool done = pressed && OnMessageBoxButton(layout, ev.button.x / k, ev.button.y / k);
        pressed = false;
        return done;
      }
      return false;
    default: return false;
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
  UseX11WhenDisplayNamed();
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

  const BoxPlace place = PlaceBox(parent, text);
  const MessageBoxLayout& layout = place.layout;
  const int k = place.k;
  const std::vector<uint32_t> picture = DrawMessageBox(layout, icon);
  SDL_Window* window = CreateBoxWindow(caption, place.rect);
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
  for (SDL_Event ev; NextBoxEvent(x, ev);) {
    if (ev.type == SDL_WINDOWEVENT && ev.window.windowID == id &&
        (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN))
      redraw();
    if (Dismisses(ev, id, layout, k, pressed)) break;
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  if (textInput) SDL_StartTextInput();
  return true;
}

}  // namespace

void ShowBox(SDL_Window* parent, const std::string& caption, const std::string& text, host::BoxIcon icon) {
  // stderr first: the box may be impossible (no display) or never looked at.
  WriteToStderr(caption, text);
  // SDL's own box draws with the X server's core fonts, which show Japanese
  // as raw JIS bytes; it is only the fallback when the game's fonts are missing.
  if (ShowOwnBox(parent, caption, text, icon)) return;
  UseX11WhenDisplayNamed();
  SDL_ShowSimpleMessageBox(BoxFlags(icon), caption.c_str(), text.c_str(), parent);
}

void ShowSystemMessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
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
