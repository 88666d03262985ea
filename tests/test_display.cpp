// The display surface and text output: placement, wrapping, scrolling,
// colours, layering over the graphics plane, repaint, fonts and errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "screen/text.h"
#include "tests/support/harness.h"
#include "text/font.h"

namespace {

// These are the two pixel values the counts below look for: kWhite is text colour 7, in force in a
// fresh state, and kBlack is what untouched pixels read as.
constexpr uint32_t kBlack = Rgb(0, 0, 0);
constexpr uint32_t kWhite = Rgb(255, 255, 255);

// The tests work on the one global gScreen, so each starts by replacing it. Fonts come first, and
// if they cannot be opened the assertion stops the test before anything is drawn.
class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string problem;
    ASSERT_TRUE(OpenFonts(problem)) << problem;
    gScreen = ScreenState{};
  }
};

// The reference stays valid across gScreen = ScreenState{}, because the assignment changes the
// contents of the same object.
Surface& S() { return gScreen.surface; }

// What a graphics operation does: the same colour into the plane and onto the screen.
void PaintGraphics(int x, int y, int w, int h, uint32_t colour) {
  // The pixels go straight into both arrays without clipping or a call to MarkDirty. The block
  // must lie inside the window, and a test that looks at the dirty rectangle sees only what the
  // display code marked.
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      S().plane[static_cast<size_t>(j) * host::kWidth + i] = colour;
      S().screen[static_cast<size_t>(j) * host::kWidth + i] = colour;
    }
  }
}

// Pixels of the screen in a block of cells that have the given colour.
int CountScreen(int column, int row, int cells, uint32_t colour, int rows = 1) {
  // Each matching comparison adds 1. Only exact colours count, and a whole cell gives 8 * 18 =
  // 144.
  int n = 0;
  for (int y = row * kCellHeight; y < (row + rows) * kCellHeight; ++y)
    for (int x = column * kCellWidth; x < (column + cells) * kCellWidth; ++x) n += ScreenPixel(x, y) == colour;
  return n;
}

// The pixels are listed by row from the block's own corner, so images from different places can be
// compared. Both blocks need the same number of cells; two cells make 16 * 18 = 288 pixels.
std::vector<uint32_t> ScreenBlock(int column, int row, int cells) {
  std::vector<uint32_t> out;
  for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y)
    for (int x = column * kCellWidth; x < (column + cells) * kCellWidth; ++x) out.push_back(ScreenPixel(x, y));
  return out;
}

// Text is drawn on the screen but never into the plane, so a match means that no ink shows in
// these cells.
bool ScreenMatchesPlane(int column, int row, int cells) {
  for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y)
    for (int x = column * kCellWidth; x < (column + cells) * kCellWidth; ++x)
      if (ScreenPixel(x, y) != PlanePixel(x, y)) return false;
  return true;
}

void Locate(int column, int row) { LocateCursor(0, column, row); }

// ---------------------------------------------------------------------------

TEST_F(Display, ColourTables) {
  // The number is a set of bits: 1 adds blue, 2 adds red and 4 adds green. Number 6 is therefore
  // red and green, which is yellow.
  const std::array<uint32_t, 8> text = {Rgb(0, 0, 0),   Rgb(0, 0, 255),   Rgb(255, 0, 0),   Rgb(255, 0, 255),
                                        Rgb(0, 255, 0), Rgb(0, 255, 255), Rgb(255, 255, 0), Rgb(255, 255, 255)};
  // From 2 to 13 each even number is the dark form of the odd one after it. Text colour n matches
  // graphics colour 2n + 1 for n from 1 to 7, so the same number means different things in the two
  // tables: 5 is cyan as text and red as graphics.
  const std::array<uint32_t, 16> graphics = {
      Rgb(0, 0, 0),     Rgb(128, 128, 128), Rgb(0, 0, 128),     Rgb(0, 0, 255),
      Rgb(128, 0, 0),   Rgb(255, 0, 0),     Rgb(128, 0, 128),   Rgb(255, 0, 255),
      Rgb(0, 128, 0),   Rgb(0, 255, 0),     Rgb(0, 128, 128),   Rgb(0, 255, 255),
      Rgb(128, 128, 0), Rgb(255, 255, 0),   Rgb(192, 192, 192), Rgb(255, 255, 255)};
  EXPECT_EQ(kTextColours, text);
  EXPECT_EQ(kGraphicsColours, graphics);
}

TEST_F(Display, StartsBlankBlackAtTheTopLeft) {
  // TextPlane ends every row with a newline and drops trailing blanks, so 24 empty rows are 24
  // newlines.
  EXPECT_EQ(TextPlane(), std::string(24, '\n'));
  EXPECT_EQ(S().cursorColumn, 0);
  EXPECT_EQ(S().textColour, 7);
  EXPECT_EQ(S().graphicsDefaultColour, 15);
  EXPECT_FALSE(S().caretVisible);
  EXPECT_EQ(ScreenPixel(639, 431), kBlack);
}

TEST_F(Display, PlacementRule) {
  struct Case {
    int column;
    int length;
    bool spacing;
    int startColumn, startRow;  // where the item's first byte lands
    int endColumn, endRow;      // the cursor after it (separator 2)
  };
  // An item stays on its row while column + length is at most 80: 70 + 10 fits, but 70 + 11 = 81
  // moves as a whole to the next row. An item of 90 gains nothing by moving from column 0, so it
  // wraps and ends at column 10. Spacing never moves: 78 + 6 = 84 leaves the cursor at column 4 of
  // row 1.
  const Case cases[] = {
      {70, 10, false, 70, 0, 0, 1},   // just fits; the cursor wraps
      {70, 11, false, 0, 1, 11, 1},   // does not fit: starts a new row
      {0, 90, false, 0, 0, 10, 1},    // longer than a row from column 0: wraps
      {78, 6, true, 78, 0, 4, 1},     // a spacing item stays put and wraps
      {78, 6, false, 0, 1, 6, 1},
      {5, 3, false, 5, 0, 8, 0},
  };
  for (const Case& c : cases) {
    gScreen = ScreenState{};
    Locate(c.column, 0);
    Text item;
    for (int i = 0; i < c.length; ++i) item += static_cast<char>(c.spacing ? ' ' : 'A' + i % 26);
    BeginPrint(0);
    PrintItem(c.spacing ? SpacingItem(c.length) : item, 2);
    EndPrint();
    SCOPED_TRACE(testing::Message() << "column " << c.column << " length " << c.length);
    // Spacing leaves only blanks, so for those cases the cursor position is the evidence.
    if (!c.spacing) {
      EXPECT_EQ(TextCells(c.startColumn, c.startRow, 1), "A");
    }
    if (c.startRow == 1) {
      EXPECT_EQ(TextRow(0), "");
    }
    EXPECT_EQ(S().cursorColumn, c.endColumn);
    EXPECT_EQ(S().cursorRow, c.endRow);
  }
}

TEST_F(Display, SeparatorsAndLineControls) {
  struct Case {
    std::function<void()> print;
    std::string row0, row1;
    int column, row;
  };
  // Separator 2 leaves the cursor behind the item, 0 ends the line, and 1 goes to the next zone,
  // 14 columns wide, if a whole one fits. After "AB" at 60 the next zone starts at 70 and would
  // run to 84, past the row, so the line ends. With the width at 70 and "AB" at 50, the zone from
  // 56 to 70 just fits. In a run, "\r" returns to column 0 and "\n" goes down without changing the
  // column.
  const Case cases[] = {
      {[] { BeginPrint(0); PrintItem(SJ("ＵＦＯ"), 2); EndPrint(); }, "ＵＦＯ", "", 6, 0},
      {[] { BeginPrint(0); PrintItem(SJ("ＵＦＯ"), 0); EndPrint(); }, "ＵＦＯ", "", 0, 1},
      {[] { BeginPrint(0); PrintItem("AB", 2); PrintItem("CD", 0); EndPrint(); }, "ABCD", "", 0, 1},
      {[] { BeginPrint(0); PrintItem("AB", 1); PrintItem("C", 2); EndPrint(); },
       "AB" + std::string(12, ' ') + "C", "", 15, 0},
      {[] { Locate(60, 0); BeginPrint(0); PrintItem("AB", 1); EndPrint(); }, std::string(60, ' ') + "AB", "", 0, 1},
      {[] { S().printWidth = 70; Locate(50, 0); BeginPrint(0); PrintItem("AB", 1); PrintItem("C", 2); EndPrint(); },
       std::string(50, ' ') + "AB    C", "", 57, 0},  // one whole zone still left within the width
      {[] { PrintText(std::string(80, 'x')); }, std::string(80, 'x'), "", 0, 2},  // the full row wraps, then the line end
      {[] { WriteRun("AB\rC"); }, "CB", "", 1, 0},
      {[] { WriteRun("AB\nC"); }, "AB", "  C", 3, 1},
      {[] { WriteRun("AB\r\nC"); }, "AB", "C", 1, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i++);
    // The reset comes before the print call because one case sets printWidth itself, and the next
    // must not inherit it.
    gScreen = ScreenState{};
    c.print();
    EXPECT_EQ(TextRow(0), c.row0);
    EXPECT_EQ(TextRow(1), c.row1);
    EXPECT_EQ(S().cursorColumn, c.column);
    EXPECT_EQ(S().cursorRow, c.row);
  }
}

TEST_F(Display, UfoFillsSixCellsAndDrawsOnlyThere) {
  BeginPrint(0);
  PrintItem(SJ("ＵＦＯ"), 2);
  EndPrint();
  EXPECT_EQ(TextCells(0, 0, 6), "ＵＦＯ");
  // Each character takes two cells, so c = 2 looks at columns 4 and 5. The two counts after the
  // loop cover the rest of row 0 and all rows below, where no ink may appear.
  for (int c = 0; c < 3; ++c) EXPECT_GT(CountScreen(2 * c, 0, 2, kWhite), 10) << c;
  EXPECT_EQ(CountScreen(6, 0, 74, kWhite, 24), 0);
  EXPECT_EQ(CountScreen(0, 1, 80, kWhite, 23), 0);
}

TEST_F(Display, DoubleByteCharacterIsNotSplitAtTheRowEnd) {
  struct Case { Text before; int column; Text item; };
  const Case cases[] = {
      {"", 79, SJ("ア")},                          // written at the last column
      {"", 0, std::string(79, 'A') + SJ("ア")},   // one item running into it
  };
  for (const Case& c : cases) {
    gScreen = ScreenState{};
    // The coloured picture lies behind both rows. Cell 79 must show it again after the character
    // has moved on, which a black background would not tell apart from a cell painted black.
    PaintGraphics(0, 0, host::kWidth, 2 * kCellHeight, kGraphicsColours[4]);
    Locate(c.column, 0);
    WriteRun(c.item);
    EXPECT_EQ(S().text[0][79].byte, ' ');
    EXPECT_EQ(TextCells(0, 1, 2), "ア");
    EXPECT_EQ(S().cursorColumn, 2);
    EXPECT_EQ(S().cursorRow, 1);
    EXPECT_TRUE(ScreenMatchesPlane(79, 0, 1));
    EXPECT_GT(CountScreen(0, 1, 2, kWhite), 10);
  }
  // A trail byte that has the value of a lead byte ends the row normally.
  gScreen = ScreenState{};
  // The 78 letters leave exactly two cells, so the character fits. Its second byte must be
  // recognised by the byte before it; judged by its value alone, it would be taken for a new lead
  // byte in the last column and moved down.
  WriteRun(std::string(78, 'A') + SJ("ゃ") + "B");
  EXPECT_EQ(TextCells(78, 0, 2), "ゃ");
  EXPECT_EQ(TextCells(0, 1, 1), "B");
}

TEST_F(Display, PendingLeadByteJoinsTheNextRun) {
  const Text a = SJ("ア");
  const Text lead(1, a[0]), trail(1, a[1]);

  // Reference image: the character written in one go.
  WriteRun(a);
  // The later comparison is of pixels, so it shows that joining the halves draws the whole
  // character, including the half in the first byte's cell.
  const auto whole = ScreenBlock(0, 0, 2);

  gScreen = ScreenState{};
  WriteRun("B" + lead);
  EXPECT_EQ(S().cursorColumn, 2);
  EXPECT_EQ(S().text[0][1].byte, static_cast<uint8_t>(lead[0]));  // stored...
  EXPECT_EQ(CountScreen(1, 0, 2, kWhite), 0);                       // ...but not drawn
  WriteRun(trail + "C");
  EXPECT_EQ(TextCells(0, 0, 4), "BアC");
  EXPECT_EQ(ScreenBlock(1, 0, 2), whole);
  EXPECT_EQ(S().cursorColumn, 4);

  // Through the print statement's items.
  gScreen = ScreenState{};
  // Separator 2 leaves the cursor right behind the lead byte, which is what lets the next item
  // complete the character. The final 0 then ends the line.
  BeginPrint(0);
  PrintItem(lead, 2);
  PrintItem(trail, 0);
  EndPrint();
  EXPECT_EQ(TextRow(0), "ア");
  EXPECT_EQ(S().cursorRow, 1);

  // Left in the last column: that cell becomes a blank and the character starts the next row.
  gScreen = ScreenState{};
  Locate(79, 0);
  WriteRun(lead);
  // The cursor has already wrapped although the character is incomplete. The waiting byte has to
  // move from cell 79 to the next row once its partner arrives, leaving a blank behind.
  EXPECT_EQ(S().cursorColumn, 0);
  EXPECT_EQ(S().cursorRow, 1);
  WriteRun(trail);
  EXPECT_EQ(S().text[0][79].byte, ' ');
  EXPECT_EQ(TextCells(0, 1, 2), "ア");
  EXPECT_EQ(S().cursorColumn, 2);

  // Dropped once the cursor has moved.
  gScreen = ScreenState{};
  WriteRun("B" + lead);
  Locate(10, 5);
  WriteRun(trail + "C");
  // After the move the second byte is an ordinary character at column 10, followed by C at 11.
  // Cell 9 stays blank, so nothing was written back in front of it. The D below shows that no half
  // character is still waiting.
  EXPECT_EQ(TextCells(9, 5, 3), " " + std::string(1, trail[0]) + "C");
  EXPECT_EQ(S().cursorColumn, 12);
  WriteRun("D");
  EXPECT_EQ(TextCells(12, 5, 1), "D");
}

TEST_F(Display, LineEndOnTheLastRowScrolls) {
  // Rows 20 to 23 get the same colour behind them. That lets the image of row 23 be compared with
  // row 22 after scrolling, since the background is equal in both places.
  PaintGraphics(0, 20 * kCellHeight, host::kWidth, 4 * kCellHeight, kGraphicsColours[10]);
  Locate(0, 1);
  PrintText("TOP");
  Locate(0, 23);
  BeginPrint(0);
  PrintItem("LAST", 2);
  const auto before = ScreenBlock(0, 23, 4);
  // Clearing the rectangle here separates what the line end marks from what printing "LAST"
  // marked.
  S().dirty = host::Rect{};
  // An empty item with separator 0 performs the line end and nothing else, and on row 23 that has
  // to scroll. "TOP" therefore moves from row 1 to row 0.
  PrintItem("", 0);
  EndPrint();
  EXPECT_EQ(TextRow(0), "TOP");
  EXPECT_EQ(TextRow(22), "LAST");
  EXPECT_EQ(TextRow(23), "");
  EXPECT_EQ(S().cursorColumn, 0);
  EXPECT_EQ(S().cursorRow, 23);
  EXPECT_EQ(ScreenBlock(0, 22, 4), before);        // the image moved up 18 pixels
  EXPECT_TRUE(ScreenMatchesPlane(0, 23, 80));      // the new last row shows the graphics
  EXPECT_EQ(PlanePixel(0, 22 * kCellHeight), kGraphicsColours[10]);  // the plane stays
  EXPECT_EQ(S().dirty.y, 0);
  EXPECT_EQ(S().dirty.h, host::kHeight);
}

TEST_F(Display, ReversedColoursFillTheCellAndCutTheGlyphOut) {
  const uint32_t picture = kGraphicsColours[12];
  PaintGraphics(0, 0, 16, kCellHeight, picture);
  WriteRun("A");
  // This count is the measure for the reversed cases: the ink of the same letter must reappear
  // there as the cut-out, pixel for pixel.
  const int glyph = CountScreen(0, 0, 1, kWhite);
  ASSERT_GT(glyph, 5);
  EXPECT_EQ(CountScreen(0, 0, 1, picture), 8 * 18 - glyph);  // transparent: the picture around it

  struct Case { int foreground, background; uint32_t fill, cut; };
  // Numbers from 8 up are reversed. The low three bits pick the fill from the text table, so 13
  // gives 13 - 8 = 5, cyan. The glyph is cut out in the background colour, which comes from the
  // graphics table.
  const Case cases[] = {
      {15, 0, kWhite, kBlack},
      {13, 4, kTextColours[5], kGraphicsColours[4]},
      {10, 11, kTextColours[2], kGraphicsColours[11]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.foreground);
    // The picture is painted afresh because the previous case left solid cells on both positions.
    PaintGraphics(0, 0, 16, kCellHeight, picture);
    // The last argument says which values are given: 1 the foreground, 2 the background, 4 the one
    // after it, 8 the mode. With 2 the foreground passed here is ignored, and the next call sets
    // it without losing the background.
    SetColor(0, 0, c.background, 0, 0, 2);
    SetColor(0, c.foreground);
    Locate(0, 0);
    WriteRun("A ");
    EXPECT_EQ(CountScreen(0, 0, 1, c.cut), glyph);
    EXPECT_EQ(CountScreen(0, 0, 1, c.fill), 8 * 18 - glyph);
    EXPECT_EQ(CountScreen(1, 0, 1, c.fill), 8 * 18);  // a reversed blank is a solid cell
    EXPECT_EQ(S().text[0][0].colour, c.foreground);
  }
}

TEST_F(Display, TextColourNumbersUseTheirLowBits) {
  struct Case { int number; uint32_t colour; };
  const Case cases[] = {{2, Rgb(255, 0, 0)}, {5, Rgb(0, 255, 255)}, {6, Rgb(255, 255, 0)}, {7, kWhite}};
  for (const Case& c : cases) {
    gScreen = ScreenState{};
    SetColor(0, c.number);
    WriteRun("W");
    EXPECT_GT(CountScreen(0, 0, 1, c.colour), 5) << c.number;
    // The two counts add up to the full cell, so glyph pixels are either fully coloured or not
    // drawn, with no blended edges. The exact colour counts in the other tests rely on this.
    EXPECT_EQ(CountScreen(0, 0, 1, c.colour) + CountScreen(0, 0, 1, kBlack), 8 * 18);
    EXPECT_EQ(S().text[0][0].colour, c.number);
    EXPECT_EQ(S().text[0][0].mode, 4);
  }
  // Only the mode is given, so the colour stays at 7. The cursor is still behind the W of the last
  // case, which puts this one at column 1.
  SetColor(0, 0, 0, 0, 5, 8);
  WriteRun("W");
  EXPECT_EQ(S().text[0][1].mode, 5);
}

TEST_F(Display, PrintingReplacesWhatTheCellShowed) {
  const uint32_t picture = kGraphicsColours[9];
  PaintGraphics(0, 0, 3 * kCellWidth, kCellHeight, picture);
  // This is the picture without any text, kept to show at the end that blanks bring it back in all
  // three cells.
  const auto bare = ScreenBlock(0, 0, 3);
  WriteRun("B");
  const auto b = ScreenBlock(0, 0, 1);
  Locate(0, 0);
  WriteRun("AXC");
  Locate(0, 0);
  WriteRun("B");
  // The first B was printed on the bare picture and this one over an A. Equal pixels mean that the
  // cell was restored from the plane before the glyph was drawn.
  EXPECT_EQ(ScreenBlock(0, 0, 1), b);  // no trace of the A
  Locate(0, 0);
  WriteRun("   ");
  EXPECT_EQ(ScreenBlock(0, 0, 3), bare);  // blanks erase text and show the picture
  EXPECT_EQ(TextRow(0), "");
}

TEST_F(Display, RepaintPutsTextBackOverGraphics) {
  PaintGraphics(0, 0, 64, kCellHeight, kGraphicsColours[3]);
  SetColor(0, 6);
  PrintText("HELLO");
  const auto shown = ScreenBlock(0, 0, 8);
  PaintGraphics(0, 0, 64, kCellHeight, kGraphicsColours[3]);  // a later box over the text
  // The box covers the text's pixels, but the cells of the text plane still hold the letters and
  // their colour, and RepaintWindow draws from those.
  EXPECT_EQ(CountScreen(0, 0, 5, kTextColours[6]), 0);
  S().dirty = host::Rect{};
  RepaintWindow();
  EXPECT_EQ(ScreenBlock(0, 0, 8), shown);
  EXPECT_EQ(S().dirty.w, host::kWidth);
  EXPECT_EQ(S().dirty.h, host::kHeight);
}

TEST_F(Display, RepaintReproducesEveryKindOfOutput) {
  PaintGraphics(100, 50, 300, 200, kGraphicsColours[8]);
  SetColor(0, 0, 3, 0, 0, 2);  // reversed glyphs take the background colour in force
  SetColor(0, 2);
  PrintText(SJ("タイプセイバー ABC"));
  SetColor(0, 13);
  PrintText(SJ("反転　テキスト"));
  SetColor(0, 5);
  Locate(0, 5);
  // The 79 letters leave one cell, so the row end gets a blank and the character starts row 6. The
  // repaint must reproduce that blank too.
  WriteRun(std::string(79, 'x') + SJ("ア") + "y");
  const Text a = SJ("ア");
  // The two halves are written under different colours, 5 and then 7. Repainting works from the
  // stored cells, so it has to choose the same colour for the whole character as printing did.
  WriteRun(std::string(1, a[0]));
  SetColor(0, 7);
  WriteRun(std::string(1, a[1]) + "z");
  Locate(40, 10);
  WriteRun(ToFullWidth(" 3-A"));
  const std::vector<uint32_t> printed = S().screen;
  RepaintWindow();
  // Comparing inside EXPECT_TRUE keeps a failure from printing 640 * 432 pixel values.
  EXPECT_TRUE(S().screen == printed);
}

TEST_F(Display, NothingIsDrawnWhileMinimised) {
  S().minimised = true;
  PrintText("HIDDEN");
  // Printing still updates the text plane while no pixel changes and nothing becomes dirty. The
  // repaint after restoring the window depends on those cells.
  EXPECT_EQ(TextRow(0), "HIDDEN");
  EXPECT_EQ(CountScreen(0, 0, 80, kWhite, 24), 0);
  EXPECT_TRUE(S().dirty.Empty());
  S().minimised = false;
  RepaintWindow();
  EXPECT_GT(CountScreen(0, 0, 6, kWhite), 30);
}

TEST_F(Display, ClearScreenResetsCursorAndPlanes) {
  PaintGraphics(0, 0, 200, 100, kGraphicsColours[5]);
  PrintText("SOMETHING");
  Locate(20, 7);
  // A narrowed scroll area, a moved cursor and a changed text colour are set up first. The clear
  // puts the first two back to their starting values, but the colour stays and is stored in the
  // blanks.
  S().scrollFirstRow = 3;
  S().scrollRowCount = 5;
  SetColor(0, 6);
  ClearScreen(0, 0);
  EXPECT_EQ(TextPlane(), std::string(24, '\n'));
  EXPECT_EQ(S().text[0][0].colour, 6);
  EXPECT_EQ(S().text[23][79].colour, 6);
  EXPECT_EQ(S().cursorColumn, 0);
  EXPECT_EQ(S().cursorRow, 0);
  EXPECT_EQ(S().scrollFirstRow, 0);
  EXPECT_EQ(S().scrollRowCount, 24);
  EXPECT_TRUE(S().plane == std::vector<uint32_t>(host::kWidth * host::kHeight, kBlack));
  EXPECT_TRUE(S().screen == S().plane);
  // The rectangle cannot exceed the window, so an equal area means that the whole window is
  // marked.
  EXPECT_EQ(S().dirty.w * S().dirty.h, host::kWidth * host::kHeight);

  SetColor(0, 0, 2, 0, 0, 2);
  ClearScreen(0, 0);
  // The clear fills with the background colour in force, read from the graphics table, and reaches
  // the last pixel at 639, 431.
  EXPECT_EQ(PlanePixel(0, 0), kGraphicsColours[2]);
  EXPECT_EQ(ScreenPixel(639, 431), kGraphicsColours[2]);
}

// The pictures are made at their first use, black, and a reset lets them go
// instead of filling new ones that nothing has asked for yet.
TEST_F(Display, PlanesAreMadeAtTheirFirstUse) {
  EXPECT_FALSE(S().plane.Made());
  EXPECT_FALSE(S().screen.Made());
  PaintGraphics(5, 7, 1, 1, kWhite);
  ASSERT_TRUE(S().plane.Made());
  ASSERT_TRUE(S().screen.Made());
  size_t inked = 0;
  // One painted pixel makes the whole plane. Counting everything that is not black shows that the
  // rest began as black.
  for (uint32_t p : S().plane) inked += p != kBlack;
  EXPECT_EQ(inked, 1u);
  EXPECT_TRUE(S().screen == S().plane);

  gScreen = ScreenState{};
  EXPECT_FALSE(S().plane.Made());
  EXPECT_FALSE(S().screen.Made());
  // The const reference selects the read-only access, so a plane that was never drawn on can be
  // read without a write.
  const Surface& untouched = S();
  EXPECT_EQ(untouched.plane[7 * host::kWidth + 5], kBlack) << "read before any drawing: black";
}

TEST_F(Display, MarkDirtyClipsAndGrows) {
  // Clipping leaves the part from 0 to 5. The next block is cut at 640 and 432, and the union of
  // the two spans the whole window, although most of it was not marked.
  MarkDirty(-5, -5, 10, 10);
  EXPECT_EQ(S().dirty.x, 0);
  EXPECT_EQ(S().dirty.w, 5);
  MarkDirty(630, 400, 50, 50);
  EXPECT_EQ(S().dirty.w, 640);
  EXPECT_EQ(S().dirty.h, 432);
  S().dirty = host::Rect{};
  // A block wholly outside must leave the rectangle empty. The cell written next starts from
  // there: column 3 * 8 = 24 and row 2 * 18 = 36.
  MarkDirty(700, 0, 10, 10);
  EXPECT_TRUE(S().dirty.Empty());
  Locate(3, 2);
  WriteRun("A");
  EXPECT_EQ(S().dirty.x, 24);
  EXPECT_EQ(S().dirty.y, 36);
  EXPECT_EQ(S().dirty.w, 8);
  EXPECT_EQ(S().dirty.h, 18);
}

// ---------------------------------------------------------------------------
// Fonts

TEST_F(Display, TextGlyphsFitTheirCells) {
  const Text wide = SJ("アＡブ漢ー■あ＿");
  std::vector<uint16_t> codes = {'A', 'g', 'W', 'j', '|', '_', '@', 0xB1, 0xDF};
  // All characters in this string take two bytes, so a step of 2 stays in line. The first byte
  // becomes the high half of the code, which is why a code above 0xFF means a 16-pixel cell.
  for (size_t i = 0; i < wide.size(); i += 2)
    codes.push_back(static_cast<uint16_t>(static_cast<uint8_t>(wide[i]) << 8 | static_cast<uint8_t>(wide[i + 1])));
  for (uint16_t code : codes) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    const GlyphBitmap& g = TextGlyph(code);
    const int cellWidth = code > 0xFF ? 16 : 8;
    ASSERT_GT(g.width * g.height, 0);
    ASSERT_EQ(g.bits.size(), static_cast<size_t>(g.width * g.height));
    EXPECT_GE(g.left, 0);
    EXPECT_GE(g.top, 0);
    EXPECT_LE(g.left + g.width, cellWidth);
    EXPECT_LE(g.top + g.height, 18);
    if (code > 0xFF) {
      EXPECT_GT(g.left + g.width, 9);  // uses the full width
    }
    // Equal addresses show that the second lookup returned the stored glyph and did not render
    // another.
    EXPECT_EQ(&TextGlyph(code), &g);  // cached
  }
  // Letters share the baseline, 15 rows below the top (the face ends them a
  // row above it); descenders go below it.
  const auto bottom = [](uint16_t code) { return TextGlyph(code).top + TextGlyph(code).height; };
  EXPECT_GE(bottom('A'), 14);
  EXPECT_LE(bottom('A'), 15);
  EXPECT_EQ(bottom('H'), bottom('A'));
  EXPECT_EQ(bottom('x'), bottom('A'));
  EXPECT_GT(bottom('g'), 15);
  // A blank, a full-width blank and a lead byte on its own are among the codes without a picture.
  // They give width 0, so drawing them adds no ink.
  for (uint16_t empty : {0x20, 0x8140, 0x80, 0x83, 0xF040}) EXPECT_EQ(TextGlyph(empty).width, 0) << empty;
}

TEST_F(Display, SerifGlyphsAreRenderedAtTheMagnifiedSize) {
  const uint16_t fullA = 0x8260, kana = 0x8341;
  struct Case { uint16_t code; int xmag, ymag; };
  // The two factors are independent. A full-width character at 2 by 4 has a cell of 32 by 72
  // pixels, and an A at 3 by 2 one of 24 by 36.
  const Case cases[] = {{fullA, 1, 1}, {fullA, 2, 2}, {kana, 3, 3}, {'A', 3, 2}, {kana, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.xmag << "x" << c.ymag);
    const GlyphBitmap& g = SerifGlyph(c.code, c.xmag, c.ymag);
    const int cellWidth = (c.code > 0xFF ? 16 : 8) * c.xmag;
    ASSERT_GT(g.width * g.height, 0);
    EXPECT_GE(g.left, 0);
    EXPECT_LE(g.left + g.width, cellWidth);
    EXPECT_LE(g.top + g.height, 18 * c.ymag);
    EXPECT_GT(g.left + g.width, cellWidth / 2);
    EXPECT_GT(g.height, 10 * c.ymag);
    // The stored glyph belongs to the code together with both factors, since the same kana appears
    // here at different sizes.
    EXPECT_EQ(&SerifGlyph(c.code, c.xmag, c.ymag), &g);
  }
  // Not a small glyph scaled up, whose runs of pixels would all be multiples of 3 long.
  const GlyphBitmap& three = SerifGlyph(kana, 3, 3);
  bool oddRun = false;
  for (int y = 0; y < three.height; ++y) {
    int run = 0;
    // The loop goes one step past the right edge, where set is false, so a run touching the edge
    // is closed as well. A run of 4 leaves 4 % 3 = 1 and proves real rendering; a run of 0 between
    // blanks leaves 0 and does not count.
    for (int x = 0; x <= three.width; ++x) {
      const bool set = x < three.width && three.bits[static_cast<size_t>(y * three.width + x)];
      if (set) {
        ++run;
      } else {
        oddRun = oddRun || run % 3 != 0;
        run = 0;
      }
    }
  }
  EXPECT_TRUE(oddRun);
}

// ---------------------------------------------------------------------------
// Errors

TEST(DisplayErrors, BadArgumentsAreIllegalFunctionCalls) {
  // The cases lie mostly just outside the limits: column 80, row 24, colour 16, spacing 256. The
  // mode accepts 0, 1, 4 and 5, so 2, 3 and 6 fail. In the fourth LocateCursor case, 4 as the last
  // argument says that the value before it is given, and 2 is refused there.
  const std::vector<std::function<void()>> bad = {
      [] { LocateCursor(0, 80, 0); },
      [] { LocateCursor(0, 0, 24); },
      [] { LocateCursor(0, -1, 0); },
      [] { LocateCursor(0, 0, 0, 2, 4); },
      [] { LocateCursor(1, 0, 0); },
      [] { SetColor(0, 16); },
      [] { SetColor(0, -1); },
      [] { SetColor(0, 0, 16, 0, 0, 2); },
      [] { SetColor(0, 0, 0, 16, 0, 4); },
      [] { SetColor(0, 0, 0, 0, 2, 8); },
      [] { SetColor(0, 0, 0, 0, 3, 8); },
      [] { SetColor(0, 0, 0, 0, 6, 8); },
      [] { SetColor(1, 7); },
      [] { ClearScreen(0, 6); },
      [] { ClearScreen(1, 0); },
      [] { BeginPrint(1); },
      [] { SpacingItem(256); },
      [] { SpacingItem(-1); },
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    // Each case gets its own host and its own run, so one error cannot stand in for the next.
    HeadlessHost host;
    host.TypeAt(1000, "x");
    const int code = RunHeadless(host, bad[i]);
    EXPECT_NE(code, 0) << i;
    // The exit code alone would not tell which error ended the run, so the number 5 is looked for
    // in the text on the screen.
    EXPECT_NE(TextPlane().find("エラー[5]"), std::string::npos) << i << "\n" << TextPlane();
  }
}

TEST(DisplayErrors, EdgesOfTheRangesAreAccepted) {
  HeadlessHost host;
  host.TypeAt(1000, "x");
  // These are the nearest accepted values to the refusals above. The out-of-range 99s pass because
  // the last argument does not select them; 6 is 2 + 4, both values after the foreground.
  const int code = RunHeadless(host, [] {
    LocateCursor(0, 79, 23);
    LocateCursor(0, 0, 0, 1, 4);
    LocateCursor(0, 99, 99, 0, 4);  // neither column nor row given
    SetColor(0, 15);
    SetColor(0, 7, 99, 99, 99, 1);  // only the foreground given
    SetColor(0, 0, 15, 15, 0, 6);
    for (int mode : {0, 1, 4, 5}) SetColor(0, 0, 0, 0, mode, 8);
    ClearScreen(0, 5);
    BeginPrint(0);
    PrintItem(SpacingItem(255), 2);
    PrintItem(SpacingItem(0), 0);
    EndPrint();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(TextPlane().find("エラー"), std::string::npos) << TextPlane();
}

}  // namespace
