// The program's own message box: sized to its text, wrapped to fit, never
// larger than the room it is given, and its text drawn with the game's own
// glyphs, pixel for pixel.
#include <gtest/gtest.h>

#include <string>

#include "host/desktop/box_picture.h"
#include "text/font.h"
#include "text/sjis.h"

namespace {

class MessageBox : public testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    ASSERT_TRUE(FontsOpen() || OpenFonts(problem)) << problem;
  }
};

int Width(const Text& s) {
  int w = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsSjisLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) {
      w += 16;
      ++i;
    } else {
      w += 8;
    }
  }
  return w;
}

const std::string kFault = "続行不可能なエラーが発生しました タイプセイバー [1234行]\r\n";

TEST_F(MessageBox, OneLineSizedToItsText) {
  const MessageBoxLayout l = LayoutMessageBoxOnScreen(Utf8ToSjis(kFault), 1024, 768);
  ASSERT_EQ(l.lines.size(), 1u);  // the closing line break adds no line
  EXPECT_EQ(SjisToUtf8(l.lines[0]), "続行不可能なエラーが発生しました タイプセイバー [1234行]");
  // 24 full-width and 8 half-width cells, after the icon; padding on the right.
  EXPECT_EQ(Width(l.lines[0]), 24 * 16 + 8 * 8);
  EXPECT_EQ(l.width, l.textX + 24 * 16 + 8 * 8 + 12);
  EXPECT_GT(l.textX, l.icon.x + l.icon.w);
  // The button centred below the icon and the text, inside the box.
  EXPECT_EQ(l.button.x * 2 + l.button.w, l.width);
  EXPECT_GE(l.button.y, l.icon.y + l.icon.h);
  EXPECT_GE(l.button.y, l.textY + 18);
  EXPECT_LT(l.button.y + l.button.h, l.height);
}

TEST_F(MessageBox, ShortTextsKeepAMinimumWidth) {
  const MessageBoxLayout l = LayoutMessageBox("OK?", 1000, 700);
  EXPECT_EQ(l.width, 240);
}

TEST_F(MessageBox, LinesAsWritten) {
  const MessageBoxLayout l =
      LayoutMessageBox(Utf8ToSjis("一\r\n二\n三\r四\n\n六\ta\x01" "b\r\n\r\n"), 1000, 700);
  std::vector<std::string> lines;
  for (const Text& t : l.lines) lines.push_back(SjisToUtf8(t));
  EXPECT_EQ(lines, (std::vector<std::string>{"一", "二", "三", "四", "", "六 ab"}));
  EXPECT_EQ(l.textY, 12);  // taller than the icon: from the top
}

TEST_F(MessageBox, WrapsToTheRoomItHas) {
  const std::string text =
      "ウィンドウをオープンできません\n\ncannot open the X display DISPLAY=:99 (nothing listens on that display)";
  for (int room : {700, 400, 300, 200, 100, 60}) {
    SCOPED_TRACE(room);
    const MessageBoxLayout l = LayoutMessageBox(Utf8ToSjis(text), room, 5000);
    EXPECT_LE(l.width, room);
    std::string joined;
    for (const Text& line : l.lines) {
      const std::string utf8 = SjisToUtf8(line);
      EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "a character cut in two: " << utf8;
      EXPECT_LE(l.textX + Width(line), std::max(room, l.textX + 16) - (room > l.textX + 28 ? 12 : 0));
      joined += utf8;
    }
    // Every character is still there; a line broken at a blank loses the blank.
    std::string squeezed;
    for (char c : text)
      if (c != ' ' && c != '\n') squeezed += c;
    std::string joinedSqueezed;
    for (char c : joined)
      if (c != ' ') joinedSqueezed += c;
    EXPECT_EQ(joinedSqueezed, squeezed);
  }
  // Latin text breaks after a blank, not inside a word.
  const MessageBoxLayout l = LayoutMessageBox(Utf8ToSjis(text), 400, 700);
  std::vector<std::string> lines;
  for (const Text& t : l.lines) lines.push_back(SjisToUtf8(t));
  EXPECT_EQ(lines, (std::vector<std::string>{"ウィンドウをオープンできません", "",
                                             "cannot open the X display DISPLAY=:99",
                                             "(nothing listens on that display)"}));
}

TEST_F(MessageBox, NeverTallerThanTheRoom) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "行 " + std::to_string(i) + "\n";
  for (int room : {768, 300, 120, 90}) {
    const MessageBoxLayout l = LayoutMessageBox(Utf8ToSjis(text), 1024, room);
    // As low as the icon and the button allow, on a screen far too small.
    EXPECT_LE(l.height, std::max(room, 12 + 32 + 14 + 26 + 12)) << room;
    EXPECT_GE(l.lines.size(), 1u);
    EXPECT_EQ(SjisToUtf8(l.lines[0]), "行 0");
  }
}

TEST_F(MessageBox, TheTextIsTheGamesGlyphs) {
  const Text sjis = Utf8ToSjis(kFault);
  const MessageBoxLayout l = LayoutMessageBoxOnScreen(sjis, 1024, 768);
  const std::vector<uint32_t> px = DrawMessageBox(l, host::BoxIcon::Error);
  ASSERT_EQ(px.size(), static_cast<size_t>(l.width * l.height));
  const auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * l.width + x]; };

  // Cell by cell: ink exactly where the glyph has a pixel.
  int x = l.textX, inked = 0;
  const Text& line = l.lines[0];
  for (size_t i = 0; i < line.size();) {
    const bool wide = IsSjisLeadByte(static_cast<uint8_t>(line[i]));
    const uint16_t code = wide ? static_cast<uint16_t>(static_cast<uint8_t>(line[i]) << 8 | static_cast<uint8_t>(line[i + 1]))
                               : static_cast<uint8_t>(line[i]);
    const GlyphBitmap& g = TextGlyph(code);
    const int cell = wide ? 16 : 8;
    for (int cy = 0; cy < 18; ++cy) {
      for (int cx = 0; cx < cell; ++cx) {
        const int gx = cx - g.left, gy = cy - g.top;
        const bool set = gx >= 0 && gy >= 0 && gx < g.width && gy < g.height && g.bits[static_cast<size_t>(gy) * g.width + gx];
        ASSERT_EQ(at(x + cx, l.textY + cy), set ? kMessageBoxInk : kMessageBoxBackground)
            << "code " << std::hex << code << std::dec << " at " << cx << "," << cy;
        inked += set;
      }
    }
    x += cell;
    i += wide ? 2 : 1;
  }
  EXPECT_GT(inked, 500);
  // Nothing else is inked beside and between the text's rows.
  for (int y = 0; y < l.button.y; ++y) {
    for (int xx = l.textX; xx < l.width; ++xx) {
      if (y < l.textY || y >= l.textY + 18 || xx >= x) {
        ASSERT_EQ(at(xx, y), kMessageBoxBackground) << xx << "," << y;
      }
    }
  }

  // The icon's red disc with its white cross, the button with its edge and label.
  EXPECT_EQ(at(l.icon.x + 3, l.icon.y + 16), 0xFFD0342Cu);
  EXPECT_EQ(at(l.icon.x, l.icon.y), kMessageBoxBackground);  // a disc, not a square
  int white = 0;
  for (int y = l.icon.y; y < l.icon.y + l.icon.h; ++y)
    for (int xx = l.icon.x; xx < l.icon.x + l.icon.w; ++xx) white += at(xx, y) == 0xFFFFFFFFu;
  EXPECT_GT(white, 10);
  EXPECT_EQ(at(l.button.x, l.button.y), kMessageBoxButtonEdge);
  EXPECT_EQ(at(l.button.x + 3, l.button.y + 3), kMessageBoxButtonFace);
  int label = 0;
  for (int y = l.button.y; y < l.button.y + l.button.h; ++y)
    for (int xx = l.button.x; xx < l.button.x + l.button.w; ++xx) label += at(xx, y) == kMessageBoxInk;
  EXPECT_GT(label, 20);

  // A warning has a yellow disc.
  const std::vector<uint32_t> warn = DrawMessageBox(l, host::BoxIcon::Exclamation);
  EXPECT_EQ(warn[static_cast<size_t>(l.icon.y + 16) * l.width + l.icon.x + 3], 0xFFF2C200u);
}

TEST_F(MessageBox, TheButton) {
  const MessageBoxLayout l = LayoutMessageBox("x", 1000, 700);
  EXPECT_TRUE(OnMessageBoxButton(l, l.button.x, l.button.y));
  EXPECT_TRUE(OnMessageBoxButton(l, l.button.x + l.button.w - 1, l.button.y + l.button.h - 1));
  EXPECT_FALSE(OnMessageBoxButton(l, l.button.x - 1, l.button.y));
  EXPECT_FALSE(OnMessageBoxButton(l, l.button.x, l.button.y + l.button.h));
  EXPECT_FALSE(OnMessageBoxButton(l, 0, 0));
}

}  // namespace
