// The screens around a game on the virtual clock: get ready, pass, game over
// and the closing screen, with the key loops they share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "shell/game.h"
#include "tests/support/harness.h"

namespace {

// A broken screen must not hang the test: the window is closed after ten
// minutes of virtual time at the latest.
constexpr int64_t kGiveUpMs = 600000;

// Trailing blanks removed: what a run of cells shows.
std::string Shown(int column, int row, int count) {
  std::string s = TextCells(column, row, count);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool WindowIsClear() {
  for (int r = 0; r < kRows; ++r)
    if (!TextRow(r).empty()) return false;
  for (int y = 0; y < host::kHeight; ++y)
    for (int x = 0; x < host::kWidth; ++x)
      if (PlanePixel(x, y) != GraphicsColour(0) || ScreenPixel(x, y) != GraphicsColour(0)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Get ready

struct GetReadyRun {
  int64_t millis = 0;
  bool keysLeft = true;
  std::vector<std::pair<int64_t, std::string>> countdown;  // what (38, 10) showed, and from when
  std::string promptDuringCountdown;
  int promptColour = -1;
};

// The star cells just beside the prompt's line (27-56 of row 8) and the
// countdown's (38-45 of row 10): their wipes must leave these alone.
constexpr std::pair<int, int> kStarsBesideTheWipes[] = {{26, 8}, {57, 8}, {37, 10}, {46, 10}};

GetReadyRun RunGetReady(HeadlessHost& host, float letterSet, float challengeMode, bool starsBeside = false) {
  GetReadyRun run;
  host.onPresent = [&](const uint32_t*) {
    const std::string shown = Shown(38, 10, 8);
    if (run.countdown.empty() || run.countdown.back().second != shown)
      run.countdown.emplace_back(host.NowMillis(), shown);
    if (shown == "　２") {
      run.promptDuringCountdown = Shown(27, 8, 30);
      run.promptColour = CellColour(27, 8);
    }
  };
  RunHeadless(host, [&] {
    gGame = GameState{};
    InitTables();
    gGame.letterSet = letterSet;
    gGame.challengeMode = challengeMode;
    if (starsBeside) {
      SetColor(0, 7);
      for (const auto& [column, row] : kStarsBesideTheWipes) {
        LocateCursor(0, column, row);
        PrintText(SJ("･"));
      }
    }
    const int64_t start = host.NowMillis();
    ShowGetReady();
    run.millis = host.NowMillis() - start;
    host.onPresent = nullptr;
    // Whatever was typed during the countdown has been taken and dropped:
    // nothing comes out even after the next message processing.
    bool any = false;
    for (int i = 0; i < 30; ++i) {
      StatementBoundary();
      any = any || !ReadKey().empty();
    }
    run.keysLeft = any;
  });
  return run;
}

TEST(GetReady, CountsDownFiveSecondsAndDropsKeysTypedMeanwhile) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  // In every second of it, the last ("スタート") included.
  host.TypeAt(500, "jjj");
  host.TypeAt(1500, "f");
  host.TypeAt(3500, "k");
  host.TypeAt(4990, "l");
  const GetReadyRun run = RunGetReady(host, 1, 0);
  EXPECT_GE(run.millis, 5000);
  EXPECT_LT(run.millis, 5010);
  EXPECT_FALSE(run.keysLeft);

  // The countdown as the player saw it: 3, 2, 1 and "スタート", a second each.
  std::vector<std::string> shown;
  for (const auto& [at, text] : run.countdown) shown.push_back(text);
  const std::vector<std::string> expected = {"", "　３", "　２", "　１", "スタート"};
  ASSERT_GE(shown.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5), expected);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_GE(run.countdown[i].first, 1000 * i) << i;
    EXPECT_LT(run.countdown[i].first, 1000 * i + 10) << i;
  }
  EXPECT_EQ(run.promptDuringCountdown, "ホームポジションに指を置いて！");
  EXPECT_EQ(run.promptColour, 6);

  // Header and mode line stay; prompt and countdown are erased.
  EXPECT_EQ(TextCells(25, 0, 32), "★ ★ ★ タイプセイバー ★ ★ ★");
  EXPECT_EQ(CellColour(25, 0), 2);
  EXPECT_EQ(CellColour(34, 0), 6);
  EXPECT_EQ(CellColour(56, 0), 2);
  EXPECT_EQ(TextRow(0), std::string(25, ' ') + "★ ★ ★ タイプセイバー ★ ★ ★");
  EXPECT_EQ(TextRow(1), std::string(28, ' ') + " ホームポジションの練習");
  EXPECT_EQ(CellColour(29, 1), 5);
  EXPECT_EQ(TextRow(8), "");
  EXPECT_EQ(TextRow(10), "");
  EXPECT_EQ(gScreen.surface.text[10][38].colour, 2);
}

TEST(GetReady, ErasesItsTextsButNoStarBesideThem) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  RunGetReady(host, 1, 0, true);
  EXPECT_EQ(TextRow(8), std::string(26, ' ') + "･" + std::string(30, ' ') + "･");
  EXPECT_EQ(TextRow(10), std::string(37, ' ') + "･" + std::string(8, ' ') + "･");
}

TEST(GetReady, ModeLineNamesTheMode) {
  struct Case {
    float letterSet, challengeMode;
    std::string line;
  };
  const Case cases[] = {
      {1, 0, " ホームポジションの練習"},
      {2, 0, " 上段(QWERTYUIOP)の練習"},
      {3, 0, " 下段(ZXCVBNM)の練習"},
      {0, 1, "    チャレンジモード"},  // challenge as the very first mode
      {2, 1, "    チャレンジモード"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    HeadlessHost host;
    host.CloseAt(kGiveUpMs);
    RunGetReady(host, c.letterSet, c.challengeMode);
    EXPECT_EQ(TextRow(1), std::string(28, ' ') + c.line);
  }
}

// ---------------------------------------------------------------------------
// Pass

struct PassRun {
  std::vector<std::string> rows;  // text rows while the pass screen waits
  std::vector<int> colours;       // colour at column 30 of rows 6, 8, 12, 14
  int64_t returnedAt = -1;
  bool clearAfter = false;
};

PassRun RunPass(HeadlessHost& host, float letterSet, float challengeMode, float missCount,
                float rocketsLeft, int64_t spaceAt = 1000) {
  PassRun run;
  host.onPoll = [&](HeadlessHost& h) {
    if (run.rows.empty() && h.NowMillis() >= spaceAt / 2) {
      for (int r = 0; r < kRows; ++r) run.rows.push_back(TextRow(r));
      for (int r : {6, 8, 12, 14}) run.colours.push_back(CellColour(30, r));
    }
  };
  host.TypeAt(spaceAt, " ");
  RunHeadless(host, [&] {
    gGame = GameState{};
    InitTables();
    gGame.letterSet = letterSet;
    gGame.challengeMode = challengeMode;
    gGame.missCount = missCount;
    gGame.rocketsLeft = rocketsLeft;
    DrawLine(10, 10, 100, 100, 0, 13);  // the play area left behind
    ShowPass();
    run.returnedAt = host.NowMillis();
    run.clearAfter = WindowIsClear();
  });
  return run;
}

TEST(Pass, ShowsTheModeAndThePerfectLineOnlyForAFlawlessGame) {
  struct Case {
    float letterSet, challengeMode, missCount, rocketsLeft;
    std::string modeLine;
    bool perfect;
  };
  const Case cases[] = {
      {1, 0, 0, 3, "   ホームポジションの練習", true},
      {2, 0, 1, 3, "   上段(QWERTYUIOP)の練習", false},
      {3, 0, 0, 2, "    下段(ZXCVBNM)の練習", false},
      {3, 1, 4, 1, "  　 チャレンジモード", false},  // the challenge text hides the set's name
      {0, 1, 0, 3, "  　 チャレンジモード", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modeLine);
    HeadlessHost host;
    host.CloseAt(kGiveUpMs);
    const PassRun run = RunPass(host, c.letterSet, c.challengeMode, c.missCount, c.rocketsLeft);
    ASSERT_EQ(run.rows.size(), 24u);
    const std::string indent(28, ' ');
    EXPECT_EQ(run.rows[6], indent + "★★★★★ 合   格 ★★★★★");
    EXPECT_EQ(run.rows[8], indent + c.modeLine);
    EXPECT_EQ(run.rows[12], c.perfect ? indent + "☆すばらしいパーフェクトです☆" : "");
    EXPECT_EQ(run.rows[14], indent + " スペースキーを押して下さい！");
    EXPECT_EQ(run.colours, (std::vector<int>{6, 5, c.perfect ? 6 : 7, 2}));
    for (int r : {0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23})
      EXPECT_EQ(run.rows[static_cast<size_t>(r)], "") << r;
    EXPECT_TRUE(run.clearAfter);
    EXPECT_EQ(gScreen.surface.textColour, 7);
  }
}

TEST(Pass, OnlyAHalfWidthSpaceContinuesWithTheInputMethodKeptOff) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  host.TypeAt(300, "\r");
  host.TypeAt(400, "a");
  host.TypeAt(500, "　");  // the full-width space
  host.TypeAt(2000, "b");
  host.TypeAt(3000, " ");
  // The player switches the input method on at 1 s, while the screen waits
  // for a key. The screen sleeps until the next key comes (at 2 s) and
  // forces the input method off before it reads that key: every poll after
  // the one that brought it sees the input method off.
  int64_t turnedOnAt = -1;
  std::vector<bool> offAtLaterPolls;
  int waitsBefore = 0;
  host.onPoll = [&](HeadlessHost& h) {
    if (turnedOnAt >= 0 && h.NowMicros() > 2000000) offAtLaterPolls.push_back(!h.textInput);
    if (turnedOnAt < 0 && h.NowMillis() >= 1000) {
      h.textInput = true;
      turnedOnAt = h.NowMicros();
      waitsBefore = h.waitCount;
    }
  };
  int64_t returnedAt = -1;
  RunHeadless(host, [&] {
    gGame = GameState{};
    ShowPass();
    returnedAt = host.NowMillis();
  });
  EXPECT_GE(returnedAt, 3000);
  EXPECT_LT(returnedAt, 3300);
  EXPECT_EQ(gGame.key, " ");
  ASSERT_GE(turnedOnAt, 1000000);
  ASSERT_FALSE(offAtLaterPolls.empty());
  for (bool off : offAtLaterPolls) EXPECT_TRUE(off);
  EXPECT_FALSE(host.textInput);
  EXPECT_LE(host.waitCount - waitsBefore, 3) << "the screen waits for keys, it does not poll";
}

// ---------------------------------------------------------------------------
// Game over

TEST(GameOver, FlashesSevenTimesShowsTheTextAndLeavesLaterKeysForTheTitle) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  int whiteFrames = 0;
  bool wasWhite = false;
  int64_t firstWhite = -1, lastWhiteEnd = -1;
  int64_t textShownAt = -1;
  int textPixels = 0;
  host.onPresent = [&](const uint32_t* p) {
    const bool white = p[0] == GraphicsColour(15) && p[host::kWidth * host::kHeight - 1] == GraphicsColour(15);
    if (white && !wasWhite) {
      ++whiteFrames;
      if (firstWhite < 0) firstWhite = host.NowMillis();
    }
    if (!white && wasWhite) lastWhiteEnd = host.NowMillis();
    wasWhite = white;
    int n = 0;
    for (int y = 160; y <= 213; ++y)
      for (int x = 140; x <= 475; ++x) n += p[y * host::kWidth + x] == GraphicsColour(13);
    if (n > 0 && textShownAt < 0) {
      textShownAt = host.NowMillis();
      textPixels = n;
    }
  };
  host.TypeAt(1000, "1");  // typed during the flashing
  int64_t millis = 0;
  bool clearAfter = false;
  RunHeadless(host, [&] {
    gGame = GameState{};
    gGame.firstTitle = 1;
    InitTables();
    MakePictures();
    LoadLetterSets();
    PutKeyCode('2');  // left over from the game: flushed
    gGame.firstTitle = 0;
    const int64_t start = host.NowMillis();
    ShowGameOver();
    millis = host.NowMillis() - start;
    clearAfter = WindowIsClear();
    host.onPresent = nullptr;
    ShowTitleMenu();
  });
  EXPECT_GE(millis, 4100);
  EXPECT_LT(millis, 4110);
  EXPECT_EQ(whiteFrames, 7);
  EXPECT_LT(firstWhite, 10);
  EXPECT_GE(lastWhiteEnd, 1950);
  EXPECT_GE(textShownAt, 2100);
  EXPECT_LT(textShownAt, 2110);
  EXPECT_GT(textPixels, 500);
  EXPECT_TRUE(clearAfter);
  // The "1" typed during the sequence starts a home-position game.
  EXPECT_EQ(gGame.letterSet, 1.0f);
  EXPECT_EQ(gGame.challengeMode, 0.0f);
}

// ---------------------------------------------------------------------------
// Closing

TEST(Closing, SaysGoodbyeForThreeSecondsAndEndsWithExitCode0) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  int64_t startedAt = -1;
  bool returned = false;
  std::string shownWhileWaiting;
  host.onPresent = [&](const uint32_t*) { shownWhileWaiting = TextPlane(); };
  const int code = RunHeadless(host, [&] {
    gGame = GameState{};
    DrawLine(0, 0, 639, 431, 0, 5);
    LocateCursor(0, 0, 3);
    PrintText("title leftovers");
    startedAt = host.NowMillis();
    ShowClosingScreen();
    returned = true;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(returned);
  EXPECT_GE(host.NowMillis() - startedAt, 3000);
  EXPECT_LT(host.NowMillis() - startedAt, 3010);
  std::string expected;
  for (int r = 0; r < kRows; ++r) expected += (r == 12 ? std::string(28, ' ') + "タイプセイバーを終了しました。" : "") + "\n";
  EXPECT_EQ(shownWhileWaiting, expected);
  EXPECT_EQ(CellColour(28, 12), 7);
  EXPECT_EQ(PlanePixel(320, 100), GraphicsColour(0));
}

// ---------------------------------------------------------------------------
// Key loops

TEST(FlushKeys, EmptiesTheBuffer) {
  HeadlessHost host;
  host.CloseAt(kGiveUpMs);
  bool waiting = true;
  RunHeadless(host, [&] {
    gGame = GameState{};
    for (char c : std::string("asdf\x1b ")) PutKeyCode(static_cast<uint8_t>(c));
    FlushKeys();
    waiting = KeyWaiting();
  });
  EXPECT_FALSE(waiting);
  EXPECT_EQ(gGame.key, "");
}

}  // namespace
