/*
 * Runs a function as the program's body on the headless host and reads text, colours and pixels
 * back from the shared gScreen, so each reader sees whatever it holds when called.
 */
#include "tests/support/harness.h"

#include "screen/display.h"
#include "screen/lifecycle.h"
#include "text/sjis.h"

int RunHeadless(HeadlessHost& host, const std::function<void()>& entry,
                const std::string& exeName) {
  return RunProgram(host, exeName, entry);
}

std::string TextCells(int column, int row, int count) {
  std::string bytes;
  // Stops at the right edge, so 5 cells asked from kColumns - 2 give 2; column and row must not be
  // negative.
  for (int c = column; c < column + count && c < kColumns; ++c)
    bytes.push_back(static_cast<char>(gScreen.surface.text[static_cast<size_t>(row)][static_cast<size_t>(c)].byte));
  // Converted only once joined, since a double-byte character spans two cells.
  return SjisToUtf8(bytes);
}

std::string TextRow(int row) {
  std::string s = TextCells(0, row, kColumns);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string TextPlane() {
  std::string all;
  for (int r = 0; r < kRows; ++r) all += TextRow(r) + "\n";
  return all;
}

int CellColour(int column, int row) {
  return gScreen.surface.text[static_cast<size_t>(row)][static_cast<size_t>(column)].colour;
}

uint32_t PlanePixel(int x, int y) {
  return gScreen.surface.plane[static_cast<size_t>(y * host::kWidth + x)];
}

uint32_t ScreenPixel(int x, int y) {
  return gScreen.surface.screen[static_cast<size_t>(y * host::kWidth + x)];
}

uint32_t GraphicsColour(int n) { return kGraphicsColours[static_cast<size_t>(n)]; }
// The mask wraps n into 0 to 7, so 9 reads entry 1; GraphicsColour needs an n within its table.
uint32_t TextColour(int n) { return kTextColours[static_cast<size_t>(n & 7)]; }
