// The title screen: its pictures, texts, large title and star dots, and the
// mode menu's key loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "shell/game.h"
#include "screen/lifecycle.h"
#include "tests/support/harness.h"

namespace {

// A broken screen must not hang the test: the window is closed after ten
// minutes of virtual time at the latest.
constexpr int64_t kGiveUpMs = 600000;

// The start-up steps that come before the first title screen.
void StartUp() {
  gGame = GameState{};
  gGame.firstTitle = 1;
  InitTables();
  MakePictures();
  LoadLetterSets();
}

struct TitleText {
  int column, row;
  std::string utf8;
  int cells;
  int colour;
};

const TitleText kTexts[] = {
    {28, 1, "ブラインドタッチ練習ソフト", 26, 5},
    {22, 5, "－－－－－－－練習のやり方－－－－－－", 38, 7},
    {22, 6, "ホームポジションに指を置き、落ちてくる", 38, 6},
    {22, 7, "ＵＦＯの中の文字と同じキーを押してね！", 38, 6},
    {22, 9, "    １～４の数字キーを押して下さい！", 36, 2},
    {22, 11, "　   １  ホームポジションの練習", 31, 5},
    {22, 13, "  　 ２  上段(QWERTYUIOP)の練習", 31, 5},
    {22, 15, "   　３  下段(ZXCVBNM)の練習", 28, 5},
    {22, 17, "　   ４  チャレンジモード", 25, 5},
};

bool InTitleText(int column, int row) {
  for (const TitleText& t : kTexts)
    if (row == t.row && column >= t.column && column < t.column + t.cells) return true;
  return false;
}

constexpr uint8_t kDot = 0xA5;  // the half-width middle dot

// Star dots outside the texts: (column, row, colour).
using Dots = std::vector<std::tuple<int, int, int>>;
Dots StarDots() {
  Dots dots;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      if (!InTitleText(c, r) && gScreen.surface.text[r][c].byte == kDot) dots.emplace_back(c, r, CellColour(c, r));
  return dots;
}

struct Choice {
  float letterSet, challengeMode;
};

TEST(TitleScreen, TextsStandInTheirCellsInTheirColours) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  host.TypeAt(200, "1");
  RunHeadless(host, [] {
    StartUp();
    ShowTitleMenu();
  });
  for (const TitleText& t : kTexts) {
    SCOPED_TRACE(t.utf8);
    EXPECT_EQ(static_cast<int>(Utf8ToSjis(t.utf8).size()), t.cells);
    EXPECT_EQ(TextCells(t.column, t.row, t.cells), t.utf8);
    for (int c = t.column; c < t.column + t.cells; ++c) EXPECT_EQ(CellColour(c, t.row), t.colour) << c;
  }
  // Everything else is blank or a star dot in colour 6 or 7, within columns
  // 0-78 and rows 0-21.
  int dots = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (InTitleText(c, r)) continue;
      const TextCell& cell = gScreen.surface.text[r][c];
      if (cell.byte == ' ') continue;
      ASSERT_EQ(cell.byte, kDot) << c << "," << r;
      EXPECT_TRUE(cell.colour == 6 || cell.colour == 7) << c << "," << r;
      EXPECT_LE(c, 78);
      EXPECT_LE(r, 21);
      ++dots;
    }
  }
  EXPECT_GT(dots, 60);
  EXPECT_LE(dots, 120);
  // The first three draws from the fresh generator (0.0740, 0.9265, 0.0892)
  // put the first dot at column 6, row 19.
  EXPECT_EQ(gScreen.surface.text[19][6].byte, kDot);
}

TEST(TitleScreen, LargeTitleAndStarsInTheGraphicsPlane) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  host.TypeAt(200, "1");
  RunHeadless(host, [] {
    StartUp();
    ShowTitleMenu();
  });
  const auto count = [](int x0, int x1, int y0, int y1, int colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += PlanePixel(x, y) == GraphicsColour(colour);
    return n;
  };
  // The two stars (32 x 36 each) at both ends of x 124..555, y 40..75.
  EXPECT_GT(count(124, 155, 40, 75, 5), 50);
  EXPECT_GT(count(524, 555, 40, 75, 5), 50);
  // The name between them, first and last character cells.
  EXPECT_GT(count(180, 211, 40, 75, 13), 30);
  EXPECT_GT(count(468, 499, 40, 75, 13), 20);
  // Nothing of either in the gaps between stars and name, nor above or below.
  EXPECT_EQ(count(156, 179, 40, 75, 5) + count(156, 179, 40, 75, 13), 0);
  EXPECT_EQ(count(500, 523, 40, 75, 5) + count(500, 523, 40, 75, 13), 0);
  EXPECT_EQ(count(124, 555, 76, 110, 5) + count(124, 555, 76, 110, 13), 0);
  EXPECT_EQ(count(124, 555, 0, 39, 5) + count(124, 555, 0, 39, 13), 0);
}

TEST(TitleScreen, SameDotsOnEveryFirstTitleOthersAfterAGame) {
  Dots firstOfRun[2];
  Dots afterGame;
  std::vector<uint32_t> firstPlane, laterPlane;
  for (int run = 0; run < 2; ++run) {
    HeadlessHost host;
    host.CloseAt(kGiveUpMs);
    host.TypeAt(run == 0 ? 300 : 900, "1");
    host.TypeAt(4000, "2");
    RunHeadless(host, [&] {
      StartUp();
      ShowTitleMenu();
      firstOfRun[run] = StarDots();
      firstPlane = gScreen.surface.plane;
      if (run == 1) return;
      // What a game leaves behind.
      DrawLine(0, 0, 640, 480, 0, 9);
      LocateCursor(0, 30, 20);
      PrintText("GAME LEFTOVERS");
      ShowTitleMenu();
      afterGame = StarDots();
      laterPlane = gScreen.surface.plane;
    });
    if (run == 0) {
      // The later title screen shows the same pictures and title.
      EXPECT_EQ(laterPlane, firstPlane);
      EXPECT_EQ(TextRow(20).find("LEFTOVERS"), std::string::npos);
      for (const TitleText& t : kTexts) EXPECT_EQ(TextCells(t.column, t.row, t.cells), t.utf8);
    }
  }
  EXPECT_FALSE(firstOfRun[0].empty());
  EXPECT_EQ(firstOfRun[0], firstOfRun[1]);
  EXPECT_NE(afterGame, firstOfRun[0]);
}

TEST(TitleScreen, FirstTitleKeepsWhatIsOnTheWindow) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  host.TypeAt(100, "1");
  RunHeadless(host, [] {
    StartUp();
    DrawLine(600, 400, 605, 405, 0, 9);
    ShowTitleMenu();
  });
  EXPECT_EQ(PlanePixel(602, 402), GraphicsColour(9));
  EXPECT_EQ(PlanePixel(82, 28), GraphicsColour(13));  // the first UFO's body
}

TEST(ModeMenu, OnlyHalfWidthDigitsOneToFourChoose) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  // a, Space, Enter, 5, full-width "１" (0x82 0x50), arrows: all ignored.
  host.TypeAt(100, "a \r5\x82\x50");
  host.KeyAt(150, host::NamedKey::Up);
  host.TypeAt(1000, "3");
  int64_t returnedAt = 0;
  RunHeadless(host, [&] {
    StartUp();
    ShowTitleMenu();
    returnedAt = host.NowMillis();
  });
  EXPECT_GE(returnedAt, 1000);
  EXPECT_LT(returnedAt, 1400);
  EXPECT_EQ(gGame.letterSet, 3.0f);
  EXPECT_EQ(gGame.challengeMode, 0.0f);
  EXPECT_EQ(gGame.key, "3");
  EXPECT_EQ(gGame.firstTitle, 0.0f);
}

TEST(ModeMenu, ChallengeKeepsTheLetterSet) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  const char* keys[] = {"4", "2", "4", "1"};
  const Choice expected[] = {{0, 1}, {2, 0}, {2, 1}, {1, 0}};
  std::vector<Choice> got;
  RunHeadless(host, [&] {
    StartUp();
    for (int i = 0; i < 4; ++i) {
      host.TypeAt(host.NowMillis() + 500, keys[i]);
      ShowTitleMenu();
      got.push_back({gGame.letterSet, gGame.challengeMode});
    }
  });
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].letterSet, expected[i].letterSet) << i;
    EXPECT_EQ(got[i].challengeMode, expected[i].challengeMode) << i;
  }
}

TEST(ModeMenu, KeyWaitingInTheBufferIsReadAtOnce) {
  uint32_t stateAfterTitle = 0;
  int64_t micros = -1;
  {
    HeadlessHost host;
    host.CloseAt(kGiveUpMs);
    RunHeadless(host, [&] {
      StartUp();
      PutKeyCode('2');
      const int64_t before = host.NowMicros();
      ShowTitleMenu();
      micros = host.NowMicros() - before;
      stateAfterTitle = gScreen.randomState;
    });
  }
  EXPECT_EQ(gGame.letterSet, 2.0f);
  EXPECT_LT(micros, 20000);
  // The 360 draws of the star dots and no stirring at all: the key was read
  // on the first pass of the loop.
  uint32_t reference = 0;
  {
    HeadlessHost host;
    host.CloseAt(kGiveUpMs);
    RunHeadless(host, [&] {
      for (int i = 0; i < 360; ++i) Random(1);
      reference = gScreen.randomState;
    });
  }
  EXPECT_EQ(stateAfterTitle, reference);
}

TEST(ModeMenu, WaitingReseedsTheGenerator) {
  uint32_t states[2] = {};
  for (int run = 0; run < 2; ++run) {
    HeadlessHost host;
    host.CloseAt(kGiveUpMs);
    host.TypeAt(run == 0 ? 500 : 2500, "1");
    RunHeadless(host, [&] {
      StartUp();
      ShowTitleMenu();
      states[run] = gScreen.randomState;
    });
  }
  EXPECT_NE(states[0], states[1]);
  // Drawing alone would leave the state on the generator's own sequence after
  // the 360 draws of the star dots; the seeding of every empty poll leaves it.
  bool onSequence[2] = {false, false};
  HeadlessHost host;
  RunHeadless(host, [&] {
    for (int i = 0; i < 360; ++i) Random(1);
    for (int i = 0; i < 200000; ++i) {
      for (int run = 0; run < 2; ++run) onSequence[run] = onSequence[run] || gScreen.randomState == states[run];
      Random(1);
    }
  });
  EXPECT_FALSE(onSequence[0]);
  EXPECT_FALSE(onSequence[1]);
}

// The title screen waits for its key instead of spinning, and still stirs
// the generator as a loop polling every 10 µs would: a key 10 µs later
// leaves another state.
TEST(ModeMenu, KeysTenMicrosecondsApartLeaveDifferentStates) {
  std::vector<uint32_t> states;
  for (int k = 0; k < 40; ++k) {
    HeadlessHost host;
    host.CloseAt(kGiveUpMs);
    host.AtMicros(1234567 + 10 * k, host::Event::Char('1'));
    RunHeadless(host, [&] {
      StartUp();
      ShowTitleMenu();
      states.push_back(gScreen.randomState);
    });
  }
  ASSERT_EQ(states.size(), 40u);
  for (size_t i = 1; i < states.size(); ++i) EXPECT_NE(states[i], states[i - 1]) << "key " << i;
}

// A thousand players who all start the challenge mode within the same second
// on the title screen, a millisecond apart, meet nearly a thousand different
// first games: the letters of the first four UFOs (of 26), from the real
// main sequence.
TEST(ModeMenu, ASecondOfWaitingGivesNearlyAThousandDifferentGames) {
  constexpr int kPlayers = 1000;
  constexpr size_t kUfos = 4;
  std::set<std::string> games;
  for (int k = 0; k < kPlayers; ++k) {
    HeadlessHost host;
    host.CloseAt(kGiveUpMs);
    host.TypeAt(20 + k, "4");  // the title screen is up within 20 ms of virtual time
    std::string letters;
    float seenLeft = -1;
    host.onPoll = [&](HeadlessHost& h) {
      // Each UFO shot down on sight; the window closed once enough were seen.
      if (gGame.ufoRow < 4 || gGame.ufoRow > 18 || gGame.hitFlag != 0 || gGame.ufosLeft == seenLeft) return;
      seenLeft = gGame.ufosLeft;
      letters += gGame.letters[static_cast<size_t>(gGame.letterSet)][static_cast<size_t>(gGame.letterIndex)];
      if (letters.size() == kUfos) h.CloseAt(h.NowMillis());
      else h.TypeAt(h.NowMillis(), letters.substr(letters.size() - 1));
    };
    gGame = GameState{};
    EXPECT_EQ(RunHeadless(host, MainSequence), 0);
    ASSERT_EQ(letters.size(), kUfos) << "player " << k;
    games.insert(letters);
  }
  std::printf("%zu different first games among %d key times spread over one second\n", games.size(), kPlayers);
  EXPECT_GE(games.size(), 900u);
}

TEST(ModeMenu, EscShowsTheClosingScreenAndEnds) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  host.TypeAt(500, "\x1b");
  bool returned = false;
  const int code = RunHeadless(host, [&] {
    StartUp();
    ShowTitleMenu();
    returned = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(returned);
  EXPECT_EQ(TextCells(28, 12, 30), "タイプセイバーを終了しました。");
  EXPECT_GE(host.NowMillis(), 3500);
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
