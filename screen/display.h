// The display surface: the graphics plane, the text plane drawn over it, and
// the on-screen image that the host shows; the two colour tables; text output.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "screen/dirty_parts.h"
#include "screen/plane.h"
#include "text/cells.h"
#include "text/sjis.h"

// 0xAARRGGBB with the alpha byte set.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}
extern const std::array<uint32_t, 8> kTextColours;       // indexed by n AND 7
extern const std::array<uint32_t, 16> kGraphicsColours;  // indexed by n

struct TextCell {
  uint8_t byte = ' ';
  uint8_t colour = 7;  // text colour number when printed
  uint8_t mode = 4;    // colour mode when printed
};

// What PutBlock last left at a place of the surface, for as long as nothing
// else draws over it: a fingerprint of each of its rows (see PutBlock).
struct PutMemo {
  static constexpr int64_t kRows = 64;  // only blocks this high are remembered
  bool valid = false;
  int64_t left = 0, top = 0, w = 0, h = 0;
  std::array<uint64_t, kRows> rows{};
  uint64_t print = 0;  // of all the rows together (BlockPrint)
};

struct Surface {
  // Everything drawn by graphics operations and ClearScreen; source of repaints.
  Plane plane;
  // What the window shows: the plane with text and later graphics on top.
  Plane screen;
  std::array<std::array<TextCell, kColumns>, kRows> text{};

  int cursorColumn = 0;
  int cursorRow = 0;
  int textColour = 7;
  int backgroundColour = 0;
  int graphicsDefaultColour = 15;
  int colourMode = 4;
  int printWidth = 80;
  int scrollFirstRow = 0;
  int scrollRowCount = 24;
  bool caretVisible = false;
  // Where the reports' caret stands while it is shown (top-left pixel); -1: not shown.
  int caretX = -1;
  int caretY = 0;

  // First byte of a double-byte character cut off at the end of an output
  // run, with the cursor position at which it was left.
  int pendingLead = -1;
  int pendingColumn = 0;
  int pendingRow = 0;

  // Print statement in progress: the next item is a spacing item.
  bool nextItemIsSpacing = false;

  // Part of `screen` changed since it was last presented: the box around
  // the parts marked.
  host::Rect dirty{};
  DirtyParts dirtyParts;
  std::array<PutMemo, 16> putMemos{};
  size_t nextPutMemo = 0;
  bool minimised = false;
};

// Marks a rectangle of the on-screen image as changed (clipped to the window).
void MarkDirty(int x, int y, int w, int h);

void ClearScreen(int window = 0, int mode = 0);
void SetColor(int window, int foreground, int background = 0, int graphicsDefault = 0,
              int colourMode = 0, int which = 1);
void LocateCursor(int window, int column, int row, int cursorSwitch = 0, int which = 3);

// One print statement: BeginPrint, one or more items, EndPrint.
void BeginPrint(int window = 0);
// separator: 0 line end, 1 next 14-column zone, 2 nothing.
void PrintItem(const Text& text, int separator);
// n blanks, marking the next PrintItem as a spacing item.
Text SpacingItem(int n);
void EndPrint();

// The print statement with one item ending the line.
void PrintText(const Text& text);

// Writes a run of bytes at the text cursor exactly as the print statement
// does (used by the break and error reports too).
void WriteRun(const Text& bytes);

// Draws the text caret (2 pixels wide, one cell high) at caretX, caretY on the
// on-screen image only, in the text colour.
void DrawCaret();

void RepaintWindow();
