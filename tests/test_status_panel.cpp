// The status panel: labels, counters in full-width digits, the erasing of
// longer old numbers, and the colours of the three lines.
#include <gtest/gtest.h>

#include <string>

#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/lifecycle.h"
#include "shell/game.h"
#include "tests/support/harness.h"

namespace {

struct Counters {
  float ufosLeft, rocketsLeft, missCount;
};

// Runs the panel once (or twice, the first time with `before`) on a fresh
// screen and leaves the text plane to be read.
void DrawPanel(const Counters& now, const Counters* before = nullptr) {
  HeadlessHost host;
  const int code = RunHeadless(host, [&] {
    gGame = GameState{};
    if (before) {
      gGame.ufosLeft = before->ufosLeft;
      gGame.rocketsLeft = before->rocketsLeft;
      gGame.missCount = before->missCount;
      DrawStatusPanel();
    }
    gGame.ufosLeft = now.ufosLeft;
    gGame.rocketsLeft = now.rocketsLeft;
    gGame.missCount = now.missCount;
    DrawStatusPanel();
  });
  ASSERT_EQ(code, 0);
}

TEST(StatusPanel, StartOfGameShowsLabelsAndCounters) {
  DrawPanel({30, 3, 0});
  EXPECT_EQ(TextCells(0, 0, 6), "ＵＦＯ");
  EXPECT_EQ(TextCells(6, 0, 6), "　３０");
  EXPECT_EQ(TextCells(62, 0, 12), "ロケット残数");
  EXPECT_EQ(TextCells(74, 0, 4), "　３");
  EXPECT_EQ(TextCells(62, 1, 12), "入力ミスの数");
  EXPECT_EQ(TextCells(74, 1, 4), "　０");
  // Nothing else is written on the two rows.
  EXPECT_EQ(TextRow(0), "ＵＦＯ　３０" + std::string(50, ' ') + "ロケット残数　３");
  EXPECT_EQ(TextRow(1), std::string(62, ' ') + "入力ミスの数　０");
}

TEST(StatusPanel, LineColoursAreYellowCyanYellowAndYellowStaysSet) {
  DrawPanel({30, 3, 0});
  for (int c = 0; c < 12; ++c) EXPECT_EQ(CellColour(c, 0), 6) << "UFO line, column " << c;
  for (int c = 62; c < 78; ++c) EXPECT_EQ(CellColour(c, 0), 5) << "rocket line, column " << c;
  for (int c = 62; c < 78; ++c) EXPECT_EQ(CellColour(c, 1), 6) << "miss line, column " << c;
  EXPECT_EQ(gScreen.surface.textColour, 6);
  // The print ended each line: the cursor is at the start of row 2.
  EXPECT_EQ(gScreen.surface.cursorColumn, 0);
  EXPECT_EQ(gScreen.surface.cursorRow, 2);
}

// A shorter number leaves nothing of the longer one behind.
struct Change {
  const char* name;
  Counters before, after;
  int column, row, cells;
  const char* shown;
};

class StatusPanelChange : public ::testing::TestWithParam<Change> {};

TEST_P(StatusPanelChange, OldDigitsAreErased) {
  const Change& c = GetParam();
  DrawPanel(c.after, &c.before);
  EXPECT_EQ(TextCells(c.column, c.row, c.cells), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Counters, StatusPanelChange,
    ::testing::Values(
        // 10 -> 9: a full-width blank and ９, the last two of the six cells blank.
        Change{"UfosTenToNine", {10, 3, 0}, {9, 3, 0}, 6, 0, 6, "　９  "},
        Change{"UfosThirtyToTwentyNine", {30, 3, 0}, {29, 3, 0}, 6, 0, 6, "　２９"},
        Change{"UfosOneToZero", {1, 3, 0}, {0, 3, 0}, 6, 0, 6, "　０  "},
        Change{"RocketsThreeToNone", {30, 3, 0}, {30, 0, 0}, 74, 0, 4, "　０"},
        Change{"MissesFourToFive", {30, 3, 4}, {30, 3, 5}, 74, 1, 4, "　５"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(StatusPanel, ErasesStrayTextInItsCellsButNotThePictureBeneath) {
  HeadlessHost host;
  ASSERT_EQ(RunHeadless(host, [&] {
              gGame = GameState{};
              // A white box under the UFO counter, and junk text over it.
              DrawLine(0, 0, 100, 17, 0, 15, 2);
              // Each line of junk is one cell wider than the panel's: the
              // last cell is not the panel's and must keep its text.
              LocateCursor(0, 0, 0);
              PrintText("XXXXXXXXXXXXZ");
              LocateCursor(0, 62, 0);
              PrintText("RRRRRRRRRRRRRRRRZ");
              LocateCursor(0, 62, 1);
              PrintText("YYYYYYYYYYYYYYYYZ");
              gGame.ufosLeft = 7;
              gGame.rocketsLeft = 1;
              gGame.missCount = 2;
              DrawStatusPanel();
            }),
            0);
  EXPECT_EQ(TextCells(0, 0, 12), "ＵＦＯ　７  ");
  EXPECT_EQ(TextCells(62, 1, 16), "入力ミスの数　２");
  EXPECT_EQ(TextCells(62, 0, 16), "ロケット残数　１");
  EXPECT_EQ(TextCells(12, 0, 1), "Z");
  EXPECT_EQ(TextCells(78, 0, 1), "Z");
  EXPECT_EQ(TextCells(78, 1, 1), "Z");
  // Printed blanks show the picture beneath again; it is not erased.
  EXPECT_EQ(PlanePixel(90, 5), GraphicsColour(15));
  EXPECT_EQ(ScreenPixel(90, 5), GraphicsColour(15));
}

}  // namespace
