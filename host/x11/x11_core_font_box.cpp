/*
 * Shows a plain message box using only the X server's own fonts. ShowCoreFontBox opens a CoreFont,
 * splits the text with Lines, works out the window and button geometry from the font's height and
 * widths, then creates the window and hands its draw and hit-test callbacks to the box's Run. The
 * font lives for the whole call, so the process runs in the environment's character type until the
 * function returns.
 */
#include "host/x11/x11_core_font_box.h"

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "host/desktop/box_picture.h"

#include <X11/Xlib.h>

namespace {

constexpr int kPad = 12;
constexpr int kMinWidth = 200;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 12;
constexpr int kEdge = 2;

// The text's lines as written: CR LF, LF and CR end a line; trailing empty
// lines are dropped.
std::vector<std::string> Lines(const std::string& text) {
  // Starting with one line means empty text still gives one empty line, so the box keeps a row of
  // height.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // Steps over the LF of a CR LF pair, which would otherwise add a second line: "a\r\n\r\nb"
      // gives "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c == '\t' ? ' ' : c;
    }
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// The server's core font: a font set of the locale where it has one, else
// "fixed"; the locale's character type is the program's again afterwards.
class CoreFont {
 public:
  explicit CoreFont(Display* d) : d_(d) {
    // Copied into a string, because a later setlocale may overwrite the one it returned.
    // XSupportsLocale judges the current locale, so the switch has to come before it.
    if (const char* now = std::setlocale(LC_CTYPE, nullptr)) locale_ = now;
    if (std::setlocale(LC_CTYPE, "") && XSupportsLocale()) {
      char** missing = nullptr;
      int missingCount = 0;
      char* fallback = nullptr;
      set_ = XCreateFontSet(d, "-misc-fixed-medium-r-normal--14-*,-misc-fixed-medium-r-normal--16-*,fixed,*", &missing,
                            &missingCount, &fallback);
      if (missing) XFreeStringList(missing);
    }
    if (set_) {
      const XFontSetExtents* e = XExtentsOfFontSet(set_);
      // The extent's y is measured from the baseline and is negative above it: y = -11 gives an
      // ascent of 11.
      ascent_ = -e->max_logical_extent.y;
      height_ = e->max_logical_extent.height;
    } else if ((font_ = XLoadQueryFont(d, "fixed"))) {
      ascent_ = font_->ascent;
      height_ = font_->ascent + font_->descent;
    }
  }
  ~CoreFont() {
    if (set_) XFreeFontSet(d_, set_);
    if (font_) XFreeFont(d_, font_);
    if (!locale_.empty()) std::setlocale(LC_CTYPE, locale_.c_str());
  }
  CoreFont(const CoreFont&) = delete;
  CoreFont& operator=(const CoreFont&) = delete;

  // Must hold before Width or Draw is called, since without a font set they use font_ unchecked.
  // The height test also keeps the line count's division from dividing by zero.
  bool Usable() const { return (set_ || font_) && height_ > 0; }
  int Ascent() const { return ascent_; }
  int Height() const { return height_; }
  int Width(const std::string& s) const {
    const int n = static_cast<int>(s.size());
    return set_ ? Xutf8TextEscapement(set_, s.c_str(), n) : XTextWidth(font_, s.c_str(), n);
  }
  void Draw(XWindow w, GC gc, int x, int y, const std::string& s) const {
    const int n = static_cast<int>(s.size());
    if (set_) Xutf8DrawString(d_, w, set_, gc, x, y, s.c_str(), n);
    else XDrawString(d_, w, gc, x, y, s.c_str(), n);  // the UTF-8 bytes as they are
  }
  // Only the single font has to be put in the GC; drawing with a font set picks its fonts itself.
  void Select(GC gc) const {
    if (font_) XSetFont(d_, gc, font_->fid);
  }

 private:
  Display* d_;
  std::string locale_;
  XFontSet set_ = nullptr;
  XFontStruct* font_ = nullptr;
  int ascent_ = 0, height_ = 0;
};

}  // namespace

bool ShowCoreFontBox(X11BoxWindow& box, XWindow parent, const std::string& caption, const std::string& text,
                     bool endSignalsDismiss) {
  Display* const d = box.Connection();
  const CoreFont font(d);
  if (!font.Usable()) return false;

  // Sized to the text, never larger than the monitor's room, centred on it;
  // lines that do not fit below are left out.
  const ScreenRect room = box.Room(parent);
  std::vector<std::string> lines = Lines(text);
  const int roomW = std::max(1, room.w - 2 * kMessageBoxScreenMargin);
  const int roomH = std::max(1, room.h - 2 * kMessageBoxScreenMargin);
  const int below = kButtonGap + kButtonHeight + kPad;
  // Rows left after the top padding and the button strip. With roomH 500 and a font height of 14,
  // (500 - 12 - 50) / 14 gives 31 lines; at least one is kept however small the room.
  const size_t fitting = static_cast<size_t>(std::max(1, (roomH - kPad - below) / font.Height()));
  if (lines.size() > fitting) lines.resize(fitting);
  int textW = 0;
  for (const std::string& line : lines) textW = std::max(textW, font.Width(line));
  // The room wins over the minimum width: text 150 wide needs 174 and gets 200, but a roomW of 180
  // gives 180.
  const int w = std::min(std::max(kMinWidth, textW + 2 * kPad), roomW);
  const int textH = static_cast<int>(lines.size()) * font.Height();
  const int h = kPad + textH + below;
  const ScreenRect rect{room.x + (room.w - w) / 2, room.y + (room.h - h) / 2, w, h};
  // Three lines of 14 make textH 42 and h 104; the button then spans 66 to 92, leaving kPad below
  // it.
  const int buttonX = (w - kButtonWidth) / 2, buttonY = kPad + textH + kButtonGap;

  if (!box.Create(parent, caption, rect, kMessageBoxBackground)) return false;
  const XWindow window = box.Window();
  GC gc = XCreateGC(d, window, 0, nullptr);
  font.Select(gc);
  // Ignores the area it is given and repaints all of the text and the button. Text is placed by
  // its baseline, hence the added ascent. The edge is a full rectangle with the face painted over
  // it, inset by kEdge, so the order of the two fills matters.
  const auto draw = [&](int, int, int, int) {
    XSetForeground(d, gc, box.Pixel(kMessageBoxInk));
    for (size_t i = 0; i < lines.size(); ++i)
      font.Draw(window, gc, kPad, kPad + static_cast<int>(i) * font.Height() + font.Ascent(), lines[i]);
    XSetForeground(d, gc, box.Pixel(kMessageBoxButtonEdge));
    XFillRectangle(d, window, gc, buttonX, buttonY, kButtonWidth, kButtonHeight);
    XSetForeground(d, gc, box.Pixel(kMessageBoxButtonFace));
    XFillRectangle(d, window, gc, buttonX + kEdge, buttonY + kEdge, kButtonWidth - 2 * kEdge,
                   kButtonHeight - 2 * kEdge);
    XSetForeground(d, gc, box.Pixel(kMessageBoxInk));
    font.Draw(window, gc, buttonX + (kButtonWidth - font.Width("OK")) / 2,
              buttonY + (kButtonHeight - font.Height()) / 2 + font.Ascent(), "OK");
  };
  const auto onButton = [&](int x, int y) {
    return x >= buttonX && x < buttonX + kButtonWidth && y >= buttonY && y < buttonY + kButtonHeight;
  };
  // Both callbacks hold references to locals here, and draw uses the GC, so it is freed only once
  // Run has returned.
  box.Run(draw, onButton, endSignalsDismiss);
  XFreeGC(d, gc);
  return true;
}
