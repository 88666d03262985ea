// The display surface and text output: the print statement writes Shift-JIS
// bytes into the text plane and draws their glyphs over the graphics plane,
// transparently, straight into the on-screen image.
#include "screen/display.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "screen/blocks.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "text/font.h"

const std::array<uint32_t, 8> kTextColours = {
    Rgb(0, 0, 0),     Rgb(0, 0, 255),   Rgb(255, 0, 0),   Rgb(255, 0, 255),
    Rgb(0, 255, 0),   Rgb(0, 255, 255), Rgb(255, 255, 0), Rgb(255, 255, 255),
};

const std::array<uint32_t, 16> kGraphicsColours = {
    Rgb(0, 0, 0),       Rgb(128, 128, 128), Rgb(0, 0, 128),   Rgb(0, 0, 255),
    Rgb(128, 0, 0),     Rgb(255, 0, 0),     Rgb(128, 0, 128), Rgb(255, 0, 255),
    Rgb(0, 128, 0),     Rgb(0, 255, 0),     Rgb(0, 128, 128), Rgb(0, 255, 255),
    Rgb(128, 128, 0),   Rgb(255, 255, 0),   Rgb(192, 192, 192), Rgb(255, 255, 255),
};

namespace {

using host::kHeight;
using host::kWidth;

constexpr int kZoneWidth = 14;

Surface& S() { return gScreen.surface; }

// ---------------------------------------------------------------------------
// Glyph masks: each text glyph as one bit mask per cell row (bit x = pixel x
// of the cell), so a glyph is drawn with a few shifts instead of a walk over
// its bitmap. Made once per code.

struct CellMask {
  std::array<uint16_t, kCellHeight> rows{};
  bool empty = true;
};

struct MaskPage {
  std::array<CellMask, 256> masks{};
  std::array<bool, 256> ready{};
};

const CellMask& MaskOf(uint16_t code) {
  static std::array<std::unique_ptr<MaskPage>, 256> pages;
  std::unique_ptr<MaskPage>& page = pages[code >> 8];
  if (!page) page = std::make_unique<MaskPage>();
  const uint8_t low = static_cast<uint8_t>(code);
  CellMask& mask = page->masks[low];
  if (!page->ready[low]) {
    const GlyphBitmap& g = TextGlyph(code);
    for (int y = 0; y < g.height; ++y) {
      const int cy = g.top + y;
      if (cy < 0 || cy >= kCellHeight) continue;
      for (int x = 0; x < g.width; ++x) {
        const int cx = g.left + x;
        if (cx < 0 || cx >= 16 || !g.bits[static_cast<size_t>(y) * g.width + x]) continue;
        mask.rows[cy] |= static_cast<uint16_t>(1u << cx);
        mask.empty = false;
      }
    }
    // Without fonts there is nothing to remember yet; try again once they are open.
    page->ready[low] = FontsOpen();
  }
  return mask;
}

// ---------------------------------------------------------------------------
// Pixels of the on-screen image. Callers mark what they change as dirty.

void RestoreFromPlane(int x, int y, int w, int h) {
  Surface& s = S();
  for (int row = y; row < y + h; ++row) {
    const size_t at = static_cast<size_t>(row) * kWidth + x;
    std::memcpy(&s.screen[at], &s.plane[at], static_cast<size_t>(w) * sizeof(uint32_t));
  }
}

void FillScreen(int x, int y, int w, int h, uint32_t colour) {
  Surface& s = S();
  for (int row = y; row < y + h; ++row) {
    uint32_t* line = &s.screen[static_cast<size_t>(row) * kWidth + x];
    std::fill(line, line + w, colour);
  }
}

// One character at cell (column, row), one or two cells wide, in the colour of
// text colour number `colour`: transparent glyph pixels for 0-7; for 8-15 the
// cells filled with colour (n AND 7) and the glyph cut out in the background
// colour.
void DrawCharacter(uint16_t code, bool wide, int column, int row, int colour) {
  const int x = column * kCellWidth, y = row * kCellHeight;
  uint32_t ink = kTextColours[colour & 7];
  if (colour >= 8) {
    FillScreen(x, y, wide ? 2 * kCellWidth : kCellWidth, kCellHeight, ink);
    ink = kGraphicsColours[S().backgroundColour & 15];
  }
  const CellMask& mask = MaskOf(code);
  if (mask.empty) return;
  uint32_t* origin = &S().screen[static_cast<size_t>(y) * kWidth + x];
  for (int r = 0; r < kCellHeight; ++r) {
    uint32_t* line = origin + static_cast<size_t>(r) * kWidth;
    for (unsigned bits = mask.rows[r]; bits != 0; bits &= bits - 1) {
      line[__builtin_ctz(bits)] = ink;
    }
  }
}

// Draws the characters of `count` bytes that start at cell (column, row), all
// in one colour. A lead byte at the very end has no trail and is not drawn.
void DrawBytes(const uint8_t* bytes, int count, int column, int row, int colour) {
  for (int i = 0; i < count;) {
    const uint8_t b = bytes[i];
    if (IsSjisLeadByte(b)) {
      if (i + 1 < count) DrawCharacter(static_cast<uint16_t>(b << 8 | bytes[i + 1]), true, column + i, row, colour);
      i += 2;
    } else {
      // A normal blank has nothing to draw; a reversed one fills its cell.
      if (b != ' ' || colour >= 8) DrawCharacter(b, false, column + i, row, colour);
      ++i;
    }
  }
}

// True when the last of `count` bytes is the lead byte of a double-byte
// character, reading the bytes as characters from the first.
bool EndsInLeadByte(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count;) {
    if (!IsSjisLeadByte(bytes[i])) {
      ++i;
    } else if (i + 1 == count) {
      return true;
    } else {
      i += 2;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// The text cursor and the text plane.

// Moves the rows of the scroll region up by one, in the text plane and on
// screen. The graphics plane stays where it is, so the screen shows the moved
// picture until the next repaint.
void ScrollRegion() {
  Surface& s = S();
  const int first = s.scrollFirstRow;
  const int last = s.scrollFirstRow + s.scrollRowCount - 1;
  for (int r = first; r < last; ++r) s.text[r] = s.text[r + 1];
  s.text[last].fill(TextCell{' ', static_cast<uint8_t>(s.textColour), static_cast<uint8_t>(s.colourMode)});
  if (s.minimised) return;
  if (last > first) {
    std::memmove(&s.screen[static_cast<size_t>(first) * kCellHeight * kWidth],
                 &s.screen[static_cast<size_t>(first + 1) * kCellHeight * kWidth],
                 static_cast<size_t>(last - first) * kCellHeight * kWidth * sizeof(uint32_t));
  }
  RestoreFromPlane(0, last * kCellHeight, kWidth, kCellHeight);
  MarkDirty(0, first * kCellHeight, kWidth, s.scrollRowCount * kCellHeight);
}

// The cursor one row down; past the last row of the scroll region the region
// scrolls and the cursor stays on its last row.
void LineDown() {
  Surface& s = S();
  if (s.cursorRow == s.scrollFirstRow + s.scrollRowCount - 1) {
    ScrollRegion();
  } else if (s.cursorRow < kRows - 1) {
    ++s.cursorRow;
  }
}

void WrapAtRowEnd() {
  Surface& s = S();
  if (s.cursorColumn >= kColumns) {
    s.cursorColumn = 0;
    LineDown();
  }
}

// Stores `count` bytes at the cursor in the current colour and draws them,
// then moves the cursor past them (not to the next row). They must fit.
void WriteCells(const uint8_t* bytes, int count) {
  if (count <= 0) return;
  Surface& s = S();
  const int column = s.cursorColumn, row = s.cursorRow;
  auto& line = s.text[row];
  for (int i = 0; i < count; ++i) {
    line[column + i] = TextCell{bytes[i], static_cast<uint8_t>(s.textColour), static_cast<uint8_t>(s.colourMode)};
  }
  s.cursorColumn += count;
  if (s.minimised) return;
  const int x = column * kCellWidth, y = row * kCellHeight, w = count * kCellWidth;
  // The cells show the picture beneath again before the new glyphs go on.
  RestoreFromPlane(x, y, w, kCellHeight);
  DrawBytes(bytes, count, column, row, s.textColour);
  MarkDirty(x, y, w, kCellHeight);
}

void WriteBlank() {
  const uint8_t blank = ' ';
  WriteCells(&blank, 1);
}

// Writes one piece of a run (no CR or LF in it) at the cursor.
void WritePiece(const uint8_t* p, size_t n) {
  Surface& s = S();
  std::vector<uint8_t> joined;
  if (s.pendingLead >= 0) {
    const uint8_t lead = static_cast<uint8_t>(s.pendingLead);
    s.pendingLead = -1;
    if (s.cursorColumn == s.pendingColumn && s.cursorRow == s.pendingRow) {
      if (s.cursorColumn > 0) {
        // The lead byte waits in the cell left of the cursor: complete the character there.
        const uint8_t pair[2] = {lead, p[0]};
        --s.cursorColumn;
        WriteCells(pair, 2);
        WrapAtRowEnd();
        ++p;
        --n;
      } else if (s.cursorRow > 0) {
        // It waits in the last cell of the row above; the character may not
        // be split there, so that cell becomes a blank and the character
        // starts this row.
        const int column = s.cursorColumn, row = s.cursorRow;
        s.cursorColumn = kColumns - 1;
        s.cursorRow = row - 1;
        WriteBlank();
        s.cursorColumn = column;
        s.cursorRow = row;
        joined.reserve(n + 1);
        joined.push_back(lead);
        joined.insert(joined.end(), p, p + n);
        p = joined.data();
        n = joined.size();
      }
    }
  }

  while (n > 0) {
    const size_t left = static_cast<size_t>(kColumns - s.cursorColumn);
    if (n > left) {
      // More than the row holds: fill it, never splitting a double-byte
      // character across the row end, and go on at the next row.
      size_t take = left;
      if (EndsInLeadByte(p, take)) {
        --take;
        WriteCells(p, static_cast<int>(take));
        WriteBlank();
      } else {
        WriteCells(p, static_cast<int>(take));
      }
      p += take;
      n -= take;
      s.cursorColumn = 0;
      LineDown();
      continue;
    }
    if (EndsInLeadByte(p, n)) {
      // A lead byte at the end of the run waits for its trail byte from the
      // next output: kept in its cell, not drawn yet.
      WriteCells(p, static_cast<int>(n - 1));
      s.text[s.cursorRow][s.cursorColumn] =
          TextCell{p[n - 1], static_cast<uint8_t>(s.textColour), static_cast<uint8_t>(s.colourMode)};
      ++s.cursorColumn;
      WrapAtRowEnd();
      s.pendingLead = p[n - 1];
      s.pendingColumn = s.cursorColumn;
      s.pendingRow = s.cursorRow;
    } else {
      WriteCells(p, static_cast<int>(n));
      WrapAtRowEnd();
    }
    break;
  }
}

void WriteLineEnd() { WriteRun("\r\n"); }

// Separator 1: blanks up to the next 14-column zone while a whole zone is
// left within the print width after it, otherwise a line end.
void NextZone() {
  Surface& s = S();
  const int next = (s.cursorColumn / kZoneWidth + 1) * kZoneWidth;
  if (s.printWidth - next >= kZoneWidth) {
    WriteRun(Text(static_cast<size_t>(next - s.cursorColumn), ' '));
  } else {
    WriteLineEnd();
  }
}

bool IsColourNumber(int n) { return n >= 0 && n <= 15; }

}  // namespace

// ---------------------------------------------------------------------------

void MarkDirty(int x, int y, int w, int h) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, kWidth), y1 = std::min(y + h, kHeight);
  if (x1 <= x0 || y1 <= y0) return;
  ForgetPutBlocks(x0, y0, x1 - x0, y1 - y0);
  S().dirtyParts.Add(host::Rect{x0, y0, x1 - x0, y1 - y0});
  host::Rect& d = S().dirty;
  if (d.Empty()) {
    d = host::Rect{x0, y0, x1 - x0, y1 - y0};
  } else {
    const int dx1 = std::max(d.x + d.w, x1), dy1 = std::max(d.y + d.h, y1);
    d.x = std::min(d.x, x0);
    d.y = std::min(d.y, y0);
    d.w = dx1 - d.x;
    d.h = dy1 - d.y;
  }
}

void ClearScreen(int window, int mode) {
  CheckWindow(window);
  if (mode < 0 || mode > 5) RaiseError(kIllegalFunctionCall);
  // Every mode clears everything: the game only ever clears the whole surface.
  Surface& s = S();
  s.cursorColumn = 0;
  s.cursorRow = 0;
  s.scrollFirstRow = 0;
  s.scrollRowCount = kRows;
  s.pendingLead = -1;
  const TextCell blank{' ', static_cast<uint8_t>(s.textColour), static_cast<uint8_t>(s.colourMode)};
  for (auto& line : s.text) line.fill(blank);
  // One row filled, then copied down: a copy runs far faster than a fill.
  const uint32_t background = kGraphicsColours[s.backgroundColour & 15];
  std::fill_n(s.plane.begin(), kWidth, background);
  for (int y = 1; y < kHeight; ++y) std::memcpy(s.plane.data() + y * kWidth, s.plane.data(), kWidth * sizeof(uint32_t));
  std::memcpy(s.screen.data(), s.plane.data(), s.plane.size() * sizeof(uint32_t));
  MarkDirty(0, 0, kWidth, kHeight);
}

void SetColor(int window, int foreground, int background, int graphicsDefault, int colourMode,
              int which) {
  CheckWindow(window);
  const bool badMode = colourMode < 0 || colourMode > 5 || colourMode == 2 || colourMode == 3;
  if (((which & 1) && !IsColourNumber(foreground)) || ((which & 2) && !IsColourNumber(background)) ||
      ((which & 4) && !IsColourNumber(graphicsDefault)) || ((which & 8) && badMode)) {
    RaiseError(kIllegalFunctionCall);
  }
  Surface& s = S();
  if (which & 1) s.textColour = foreground;
  if (which & 2) s.backgroundColour = background;
  if (which & 4) s.graphicsDefaultColour = graphicsDefault;
  if (which & 8) s.colourMode = colourMode;
}

void LocateCursor(int window, int column, int row, int cursorSwitch, int which) {
  CheckWindow(window);
  if (((which & 1) && (column < 0 || column >= kColumns)) || ((which & 2) && (row < 0 || row >= kRows)) ||
      ((which & 4) && (cursorSwitch < 0 || cursorSwitch > 1))) {
    RaiseError(kIllegalFunctionCall);
  }
  Surface& s = S();
  if (which & 1) s.cursorColumn = column;
  if (which & 2) s.cursorRow = row;
  if (which & 4) s.caretVisible = cursorSwitch == 1;
}

void BeginPrint(int window) {
  CheckWindow(window);
  S().nextItemIsSpacing = false;
}

void PrintItem(const Text& text, int separator) {
  Surface& s = S();
  const bool spacing = s.nextItemIsSpacing;
  s.nextItemIsSpacing = false;
  Text run;
  try {
    run.reserve(text.size() + 2);
    run = text;
    if (separator == 0) run += "\r\n";
  } catch (const std::bad_alloc&) {
    RaiseError(kStringSpace);
  }
  // An item that would run past the print width starts on a new row, unless
  // it already starts one or is a spacing item.
  const size_t length = text.size();
  if (static_cast<size_t>(s.cursorColumn) + length > static_cast<size_t>(s.printWidth) &&
      s.cursorColumn != 0 && !spacing) {
    WriteLineEnd();
  }
  WriteRun(run);
  if (separator == 1) NextZone();
}

Text SpacingItem(int n) {
  if (n < 0 || n > 255) RaiseError(kIllegalFunctionCall);
  S().nextItemIsSpacing = true;
  return Text(static_cast<size_t>(n), ' ');
}

void EndPrint() { S().nextItemIsSpacing = false; }

void PrintText(const Text& text) {
  BeginPrint(0);
  PrintItem(text, 0);
  EndPrint();
}

void WriteRun(const Text& bytes) {
  Surface& s = S();
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size();
    if (!end && data[i] != '\r' && data[i] != '\n') continue;
    if (i > start) WritePiece(data + start, i - start);
    start = i + 1;
    if (end) break;
    if (data[i] == '\r') {
      s.cursorColumn = 0;
    } else {
      LineDown();
    }
  }
}

void DrawCaret() {
  Surface& s = S();
  for (int j = 0; j < kCellHeight; ++j)
    for (int i = 0; i < 2; ++i)
      s.screen[static_cast<size_t>((s.caretY + j) * kWidth + s.caretX + i)] =
          kTextColours[static_cast<size_t>(s.textColour & 7)];
  MarkDirty(s.caretX, s.caretY, 2, kCellHeight);
}

void RepaintWindow() {
  Surface& s = S();
  std::copy(s.plane.begin(), s.plane.end(), s.screen.begin());
  // A lead byte still waiting for its trail byte stays undrawn, as when it was written.
  int waitingColumn = -1, waitingRow = -1;
  if (s.pendingLead >= 0) {
    waitingColumn = s.pendingColumn > 0 ? s.pendingColumn - 1 : kColumns - 1;
    waitingRow = s.pendingColumn > 0 ? s.pendingRow : s.pendingRow - 1;
  }
  for (int row = 0; row < kRows; ++row) {
    const auto& line = s.text[row];
    for (int column = 0; column < kColumns;) {
      const TextCell& cell = line[column];
      if (IsSjisLeadByte(cell.byte)) {
        // Each character in the colour of its first cell; a lead byte in the
        // last column has no trail on its row and is not drawn.
        if (column + 1 < kColumns && !(column == waitingColumn && row == waitingRow)) {
          DrawCharacter(static_cast<uint16_t>(cell.byte << 8 | line[column + 1].byte), true, column, row,
                        cell.colour);
        }
        column += 2;
      } else {
        if (cell.byte != ' ' || cell.colour >= 8) DrawCharacter(cell.byte, false, column, row, cell.colour);
        ++column;
      }
    }
  }
  // A repaint during a report's wait keeps its caret.
  if (s.caretVisible && s.caretX >= 0) DrawCaret();
  MarkDirty(0, 0, kWidth, kHeight);
}
