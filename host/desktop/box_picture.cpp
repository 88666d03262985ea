#include "host/desktop/box_picture.h"

#include <algorithm>

#include "text/cells.h"
#include "text/font.h"

namespace {

constexpr int kPad = 12;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kTextLeft = kPad + kIconSize + kIconGap;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 14;
constexpr int kMinWidth = 240;
constexpr int kEdge = 2;  // the button's border: it is the default button

constexpr uint32_t kStopRed = 0xFFD0342C;
constexpr uint32_t kWarningYellow = 0xFFF2C200;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// One character of a CP932 text: its bytes and its cell width.
struct Character {
  size_t at = 0, size = 1;
  int width = 8;
};

Character CharacterAt(const Text& s, size_t i) {
  if (IsSjisLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) return {i, 2, 16};
  return {i, 1, 8};
}

int TextWidth(const Text& s) {
  int w = 0;
  for (size_t i = 0; i < s.size();) {
    const Character c = CharacterAt(s, i);
    w += c.width;
    i += c.size;
  }
  return w;
}

// The text's lines as written: CR LF, LF and CR end a line; a tab is a
// blank and other control bytes are left out.
std::vector<Text> WrittenLines(const Text& text) {
  std::vector<Text> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b == '\r' || b == '\n') {
      if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (IsSjisLeadByte(b) && i + 1 < text.size()) {
      lines.back() += text.substr(i, 2);
      ++i;
    } else if (b == '\t') {
      lines.back() += ' ';
    } else if (b >= 0x20 && b != 0x7F) {
      lines.back() += static_cast<char>(b);
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Cuts one written line into lines at most `width` pixels wide.
void Wrap(const Text& line, int width, std::vector<Text>& out) {
  Text current;
  int currentWidth = 0;
  for (size_t i = 0; i < line.size();) {
    const Character c = CharacterAt(line, i);
    if (currentWidth + c.width > width && !current.empty()) {
      // Break after the last blank of the line, when there is one.
      size_t cut = Text::npos;
      for (size_t j = 0; j < current.size();) {
        const Character d = CharacterAt(current, j);
        if (d.size == 1 && current[j] == ' ' && j > 0) cut = j;
        j += d.size;
      }
      if (cut != Text::npos) {
        out.push_back(current.substr(0, cut));
        current.erase(0, cut + 1);
      } else {
        out.push_back(current);
        current.clear();
      }
      currentWidth = TextWidth(current);
      continue;  // the same character again, on the new line
    }
    current += line.substr(c.at, c.size);
    currentWidth += c.width;
    i += c.size;
  }
  out.push_back(current);
}

void Fill(std::vector<uint32_t>& px, int stride, const host::Rect& r, uint32_t colour) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) px[static_cast<size_t>(y) * stride + x] = colour;
}

// One line of text with its top-left cell corner at (x, y), clipped to the picture.
void DrawText(std::vector<uint32_t>& px, int stride, int rows, int x, int y, const Text& s, uint32_t colour) {
  for (size_t i = 0; i < s.size();) {
    const Character c = CharacterAt(s, i);
    const uint16_t code = c.size == 2 ? static_cast<uint16_t>(static_cast<uint8_t>(s[i]) << 8 | static_cast<uint8_t>(s[i + 1]))
                                      : static_cast<uint8_t>(s[i]);
    const GlyphBitmap& g = TextGlyph(code);
    for (int gy = 0; gy < g.height; ++gy) {
      const int cy = g.top + gy;
      if (cy < 0 || cy >= kCellHeight || y + cy < 0 || y + cy >= rows) continue;
      for (int gx = 0; gx < g.width; ++gx) {
        const int cx = g.left + gx;
        if (cx < 0 || cx >= c.width || x + cx < 0 || x + cx >= stride) continue;
        if (g.bits[static_cast<size_t>(gy) * g.width + gx]) px[static_cast<size_t>(y + cy) * stride + x + cx] = colour;
      }
    }
    x += c.width;
    i += c.size;
  }
}

}  // namespace

MessageBoxLayout LayoutMessageBox(const Text& text, int maxWidth, int maxHeight) {
  MessageBoxLayout l;
  const int textRoom = std::max(16, maxWidth - kTextLeft - kPad);
  for (const Text& line : WrittenLines(text)) Wrap(line, textRoom, l.lines);

  // Below the text: the gap, the button and the padding; lines that would
  // push the button off the screen are left out.
  const int below = kButtonGap + kButtonHeight + kPad;
  const int room = maxHeight - kPad - below;
  const int fitting = std::max(1, (room + (kMessageBoxLineStep - kCellHeight)) / kMessageBoxLineStep);
  if (static_cast<int>(l.lines.size()) > fitting) l.lines.resize(static_cast<size_t>(fitting));

  int textWidth = 0;
  for (const Text& line : l.lines) textWidth = std::max(textWidth, TextWidth(line));
  const int lineCount = static_cast<int>(l.lines.size());
  const int textHeight = lineCount > 0 ? lineCount * kMessageBoxLineStep - (kMessageBoxLineStep - kCellHeight) : 0;

  l.width = std::min(std::max(kMinWidth, kTextLeft + textWidth + kPad), std::max(1, maxWidth));
  l.icon = {kPad, kPad, kIconSize, kIconSize};
  l.textX = kTextLeft;
  // A short text stands beside the middle of the icon.
  l.textY = kPad + std::max(0, (kIconSize - textHeight) / 2);
  const int top = kPad + std::max(kIconSize, textHeight) + kButtonGap;
  l.button = {(l.width - kButtonWidth) / 2, top, kButtonWidth, kButtonHeight};
  l.height = top + kButtonHeight + kPad;
  return l;
}

MessageBoxLayout LayoutMessageBoxOnScreen(const Text& text, int screenWidth, int screenHeight) {
  return LayoutMessageBox(text, screenWidth - 2 * kMessageBoxScreenMargin,
                          screenHeight - 2 * kMessageBoxScreenMargin);
}

std::vector<uint32_t> DrawMessageBox(const MessageBoxLayout& l, host::BoxIcon icon) {
  const int w = std::max(0, l.width), h = std::max(0, l.height);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, kMessageBoxBackground);
  if (w == 0 || h == 0) return px;
  const auto inside = [&](const host::Rect& r) {
    return host::Rect{std::max(0, r.x), std::max(0, r.y), std::min(w, r.x + r.w) - std::max(0, r.x),
                      std::min(h, r.y + r.h) - std::max(0, r.y)};
  };

  // The icon: a red disc with a white cross for a stop or an error, a
  // yellow one with a black exclamation mark for a warning.
  const bool warning = icon == host::BoxIcon::Exclamation;
  const uint32_t disc = warning ? kWarningYellow : kStopRed;
  const host::Rect ir = inside(l.icon);
  for (int y = ir.y; y < ir.y + ir.h; ++y) {
    for (int x = ir.x; x < ir.x + ir.w; ++x) {
      // Centre and radius in half pixels: (2x+1 - size)^2 + ... <= size^2.
      const int dx = 2 * (x - l.icon.x) + 1 - l.icon.w, dy = 2 * (y - l.icon.y) + 1 - l.icon.h;
      if (dx * dx + dy * dy <= l.icon.w * l.icon.w) px[static_cast<size_t>(y) * w + x] = disc;
    }
  }
  const int markX = l.icon.x + (l.icon.w - 16) / 2, markY = l.icon.y + (l.icon.h - kCellHeight) / 2;
  DrawText(px, w, h, markX, markY, warning ? SJ("！") : SJ("×"), warning ? kMessageBoxInk : kWhite);

  int y = l.textY;
  for (const Text& line : l.lines) {
    DrawText(px, w, h, l.textX, y, line, kMessageBoxInk);
    y += kMessageBoxLineStep;
  }

  Fill(px, w, inside(l.button), kMessageBoxButtonEdge);
  Fill(px, w, inside({l.button.x + kEdge, l.button.y + kEdge, l.button.w - 2 * kEdge, l.button.h - 2 * kEdge}),
       kMessageBoxButtonFace);
  DrawText(px, w, h, l.button.x + (l.button.w - 16) / 2, l.button.y + (l.button.h - kCellHeight) / 2, "OK",
           kMessageBoxInk);
  return px;
}

bool OnMessageBoxButton(const MessageBoxLayout& l, int x, int y) {
  return x >= l.button.x && x < l.button.x + l.button.w && y >= l.button.y && y < l.button.y + l.button.h;
}
