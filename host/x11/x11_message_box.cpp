#include "host/x11/x11_message_box.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/desktop/box_picture.h"
#include "host/desktop/window_scale.h"
#include "host/posix/fatal_fault.h"
#include "host/x11/x11_box_window.h"
#include "host/x11/x11_core_font_box.h"
#include "host/x11/x11_desktop.h"
#include "text/font.h"
#include "text/sjis.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

void WriteToStderr(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

// Where the box goes and at which scale: the desktop's, as far as the box
// fits the monitor's room at it, centred on that room.
struct BoxPlace {
  MessageBoxLayout layout;
  int k = 1;
  ScreenRect rect{};
};

BoxPlace PlaceBox(X11BoxWindow& box, XWindow parent, const std::string& text) {
  const ScreenRect room = box.Room(parent);
  const Text sjis = Utf8ToSjis(text);
  BoxPlace place;
  place.k = desktop::FitScale(DesktopScaleOf(box.Connection()), 240 + 2 * kMessageBoxScreenMargin,
                              80 + 2 * kMessageBoxScreenMargin,
                              desktop::Room{room.w, room.h, 0, 0, kLargestXWindow, kLargestXWindow});
  for (;; --place.k) {
    place.layout = LayoutMessageBoxOnScreen(sjis, room.w / place.k, room.h / place.k);
    if (place.k == 1 ||
        (place.layout.width * place.k <= room.w && place.layout.height * place.k <= room.h))
      break;
  }
  const int w = place.layout.width * place.k, h = place.layout.height * place.k;
  place.rect = ScreenRect{room.x + (room.w - w) / 2, room.y + (room.h - h) / 2, w, h};
  return place;
}

// The box's picture in the window's pixels, each of its pixels k x k.
XImage* ScaledImage(X11BoxWindow& box, const std::vector<uint32_t>& picture, const MessageBoxLayout& layout,
                    int k) {
  Display* const d = box.Connection();
  const int screen = DefaultScreen(d);
  const int w = layout.width * k, h = layout.height * k;
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                               0, nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image) return nullptr;
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h)));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  // A handful of colours: each looked up once in a row.
  uint32_t lastColour = 0;
  unsigned long lastPixel = box.Pixel(0);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = picture.data() + static_cast<size_t>(y / k) * static_cast<size_t>(layout.width);
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = row[x / k];
      if (colour != lastColour) {
        lastColour = colour;
        lastPixel = box.Pixel(colour);
      }
      XPutPixel(image, x, y, lastPixel);
    }
  }
  return image;
}

// The program's own message box (box_picture.h) in a window of its own:
// sized to its text, never larger than the monitor's room, centred on it.
// False, with nothing shown, when the fonts are missing.
bool ShowOwnBox(X11BoxWindow& box, XWindow parent, const std::string& caption, const std::string& text,
                host::BoxIcon icon, bool endSignalsDismiss) {
  std::string problem;
  if (!FontsOpen() && !OpenFonts(problem)) return false;
  const BoxPlace place = PlaceBox(box, parent, text);
  const int k = place.k;
  XImage* image = ScaledImage(box, DrawMessageBox(place.layout, icon), place.layout, k);
  if (!image) return false;
  if (!box.Create(parent, caption, place.rect, kMessageBoxBackground)) {
    XDestroyImage(image);
    return false;
  }
  Display* const d = box.Connection();
  GC gc = XCreateGC(d, box.Window(), 0, nullptr);
  const auto draw = [&](int x, int y, int w, int h) {
    if (x >= image->width || y >= image->height) return;
    w = std::min(w, image->width - x);
    h = std::min(h, image->height - y);
    XPutImage(d, box.Window(), gc, image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  };
  const MessageBoxLayout& layout = place.layout;
  box.Run(draw, [&](int x, int y) { return OnMessageBoxButton(layout, x / k, y / k); }, endSignalsDismiss);
  XFreeGC(d, gc);
  XDestroyImage(image);
  return true;
}

}  // namespace

void ShowBox(XWindow parent, const std::string& caption, const std::string& text, host::BoxIcon icon) {
  // stderr first: the box may be impossible (no display) or never looked at.
  WriteToStderr(caption, text);
  X11BoxWindow box;
  if (!box.Open()) return;
  // The server's core font shows Japanese only as far as the server has
  // glyphs for it: it is only the fallback when the game's fonts are missing.
  if (ShowOwnBox(box, parent, caption, text, icon, true)) return;
  ShowCoreFontBox(box, parent, caption, text, true);
}

void ShowSystemMessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
  ShowBox(0, captionUtf8, textUtf8, icon);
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
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
  // The report is on stderr already: without fonts or a display, nothing more.
  X11BoxWindow box;
  if (box.Open()) ShowOwnBox(box, 0, captionUtf8, textUtf8, host::BoxIcon::Error, false);
  return 0;
}
