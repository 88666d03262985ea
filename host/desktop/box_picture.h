// The program's own message box, drawn with the game's text glyphs (the
// IPAGothic cells of font.h) so that its Japanese text shows exactly as the
// game shows it, whatever fonts the window system has: an icon, the text
// wrapped to fit, and an OK button. Layout and drawing only, with no
// platform header; host/x11 puts the picture in a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "text/sjis.h"

struct MessageBoxLayout {
  int width = 0, height = 0;  // the client area, in box pixels
  std::vector<Text> lines;    // CP932, one drawn line each
  int textX = 0, textY = 0;   // top-left corner of the first line's first cell
  host::Rect icon;
  host::Rect button;
};

// Room around the box's client area left free on the screen (its frame).
inline constexpr int kMessageBoxScreenMargin = 8;
inline constexpr int kMessageBoxLineStep = 20;  // one text row of 18 pixels and a gap

// Lays out `text` (CP932; lines end at CR LF, LF or CR) for a client area of
// at most maxWidth x maxHeight: lines too long are wrapped (after a blank
// where there is one, never inside a character), lines that do not fit below
// are left out, trailing empty lines are dropped. The box is as wide as its
// text needs, at least 240 pixels, never wider than maxWidth.
MessageBoxLayout LayoutMessageBox(const Text& text, int maxWidth, int maxHeight);

// The same for a box on a screen (or its usable part) of the given size.
MessageBoxLayout LayoutMessageBoxOnScreen(const Text& text, int screenWidth, int screenHeight);

// The box's picture, width x height pixels 0xFFRRGGBB row after row. Needs
// the fonts open (OpenFonts); without them the text is missing.
std::vector<uint32_t> DrawMessageBox(const MessageBoxLayout& layout, host::BoxIcon icon);

// True when (x, y), in box pixels, is on the OK button.
bool OnMessageBoxButton(const MessageBoxLayout& layout, int x, int y);

// Colours of the box.
inline constexpr uint32_t kMessageBoxBackground = 0xFFF0F0F0;
inline constexpr uint32_t kMessageBoxInk = 0xFF000000;
inline constexpr uint32_t kMessageBoxButtonFace = 0xFFE1E1E1;
inline constexpr uint32_t kMessageBoxButtonEdge = 0xFF0078D7;
