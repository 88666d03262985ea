// The constant tables and the letter sets filled at start-up.
#include <gtest/gtest.h>

#include <string>

#include "screen/display.h"
#include "screen/graphics.h"
#include "shell/game.h"
#include "tests/support/harness.h"

namespace {

// Runs the two table routines of the start-up, as the main sequence does
// around the picture set.
void RunTableStartUp(HeadlessHost& host) {
  RunHeadless(host, [] {
    // gGame is a global shared by the tests, so it is reset first: the tables checked afterwards
    // can then only come from the two calls below.
    gGame = GameState{};
    InitTables();
    LoadLetterSets();
  });
}

TEST(LetterSets, EachSetHoldsItsRowAndNothingBeyondIt) {
  HeadlessHost host;
  RunTableStartUp(host);
  EXPECT_EQ(gGame.letters[1][9], "L");
  EXPECT_EQ(gGame.letters[2][10], "P");
  EXPECT_EQ(gGame.letters[3][7], "M");
  EXPECT_EQ(gGame.letters[3][8], "");

  const std::string rows[4] = {"", "ASDFGHJKL", "QWERTYUIOP", "ZXCVBNM"};
  const float sizes[4] = {0, 9, 10, 7};
  for (int set = 0; set <= 3; ++set) {
    SCOPED_TRACE(set);
    EXPECT_EQ(gGame.setSize[set], sizes[set]);
    std::string all;
    for (int position = 0; position <= 10; ++position) {
      const Text& letter = gGame.letters[set][position];
      // Letters are counted from 1, so slot 0 stays empty, as do the slots past the set's size:
      // set 3 holds 7 letters, which leaves 8 to 10 blank.
      if (position == 0 || position > static_cast<int>(sizes[set])) {
        EXPECT_EQ(letter, "") << "position " << position;
      } else {
        EXPECT_EQ(letter.size(), 1u) << "position " << position;
      }
      all += letter;
    }
    // Empty slots add nothing to the string, so this match proves the letters' order, while the
    // checks above pin each to its own slot.
    EXPECT_EQ(all, rows[set]);
  }
}

TEST(LaneTable, EightLanesWithNoneAtTheCentre) {
  HeadlessHost host;
  RunTableStartUp(host);
  // Lanes lie 64 apart except between 4 and 5, where 256 jumps to 384 and skips 320. Entries 0, 9
  // and 10 stay zero.
  const float expected[11] = {0, 64, 128, 192, 256, 384, 448, 512, 576, 0, 0};
  for (int lane = 0; lane <= 10; ++lane) EXPECT_EQ(gGame.laneX[lane], expected[lane]) << lane;
  for (float x : gGame.laneX) EXPECT_NE(x, 320.0f);
  EXPECT_EQ(gGame.rocketY, 340.0f);
}

TEST(ModeNames, ExactShiftJisTexts) {
  HeadlessHost host;
  RunTableStartUp(host);
  struct Case {
    int index;
    std::string utf8;
    size_t bytes;  // = cells: one per half-width character, two per full-width one
  };
  const Case cases[] = {
      {0, "", 0},
      {1, " ホームポジションの練習", 23},
      {2, " 上段(QWERTYUIOP)の練習", 23},
      {3, " 下段(ZXCVBNM)の練習", 20},
      {4, "    チャレンジモード", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const Text& name = gGame.modeNames[static_cast<size_t>(c.index)];
    EXPECT_EQ(SjisToUtf8(name), c.utf8);
    EXPECT_EQ(name.size(), c.bytes);
  }
  // The leading blanks and the parentheses are single bytes; "上" is 0x8FE3.
  EXPECT_EQ(gGame.modeNames[2].substr(0, 3), "\x20\x8F\xE3");
  // One blank and two double-byte characters fill bytes 0 to 4, which puts the parenthesis at 5.
  EXPECT_EQ(gGame.modeNames[2][5], '(');
  EXPECT_EQ(gGame.modeNames[4].substr(0, 5), "    \x83");
}

TEST(InitTables, ClearsTheWindow) {
  HeadlessHost host;
  RunHeadless(host, [] {
    gGame = GameState{};
    // Both ends of this shape are the corner pixels read below, so they would keep colour 14 if
    // the clearing failed.
    DrawLine(0, 0, 639, 431, 0, 14);
    LocateCursor(0, 10, 3);
    PrintText("leftover");
    InitTables();
  });
  // Each of the 24 rows gives its text and a newline, so an empty window is newlines alone.
  EXPECT_EQ(TextPlane(), std::string(24, '\n'));
  EXPECT_EQ(PlanePixel(0, 0), GraphicsColour(0));
  EXPECT_EQ(PlanePixel(639, 431), GraphicsColour(0));
  EXPECT_EQ(ScreenPixel(320, 200), GraphicsColour(0));
}

}  // namespace
