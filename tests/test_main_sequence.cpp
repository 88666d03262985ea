// The main sequence: single instance, caption, centring, input method, the
// start-up routines, and the cycle of title screen and game.
#include <gtest/gtest.h>

#include <string>

#include "screen/display.h"
#include "shell/game.h"
#include "tests/support/harness.h"

namespace {

const char kTitle[] = "タイプセイバーＶｅｒ2002.1.5　by ミナモ舎";

// A broken sequence must not hang the test: the window is closed after ten
// minutes of virtual time at the latest.
int RunMain(HeadlessHost& host) {
  host.CloseAt(600000);
  return RunHeadless(host, [] {
    gGame = GameState{};
    MainSequence();
  });
}

TEST(MainSequence, SecondCopyEndsAtOnceWithoutShowingAnything) {
  HeadlessHost host;
  host.lockResult = host::LockResult::HeldByOther;
  host.TypeAt(0, "1");
  EXPECT_EQ(RunMain(host), 0);
  EXPECT_EQ(host.lockName, "QKZWtypesaber");
  EXPECT_EQ(host.title, "");
  EXPECT_EQ(host.windowX, 0);
  EXPECT_EQ(host.windowY, 0);
  EXPECT_TRUE(host.textInput);  // not even the input method was touched
  EXPECT_EQ(gGame.firstTitle, 0.0f);
  EXPECT_EQ(gGame.laneX[1], 0.0f);
  EXPECT_EQ(TextPlane(), std::string(24, '\n'));
  for (uint32_t p : host.lastFrame) ASSERT_EQ(p, GraphicsColour(0));
  EXPECT_LT(host.NowMillis(), 5);
  EXPECT_TRUE(host.boxes.empty());
}

TEST(MainSequence, ARefusedLockSaysWhyAndEndsWithCode1BeforeShowingAnything) {
  HeadlessHost host;
  host.lockResult = host::LockResult::Failed;
  host.lockDetail = "/tmp/typesaber-1000 is not a private directory of this user (owner uid 1001, mode 0755); "
                    "the socket @typesaber/1000/QKZWtypesaber.lock is held by uid 1001";
  host.TypeAt(0, "1 ");  // no key prompt waits for these
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunMain(host), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // The box in the start-up boxes' words and caption; why and where on stderr.
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "typesaber.EXE");
  EXPECT_EQ(host.boxes[0].text, "システムに異常があります");
  EXPECT_EQ(err, "typesaber: cannot take the single-instance lock: " + host.lockDetail + "\n");
  EXPECT_EQ(host.boxes[0].icon, host::BoxIcon::Stop);
  EXPECT_EQ(host.title, "");
  EXPECT_EQ(host.windowX, 0);
  EXPECT_EQ(host.windowY, 0);
  EXPECT_TRUE(host.textInput);
  EXPECT_EQ(gGame.firstTitle, 0.0f);
  EXPECT_EQ(TextPlane(), std::string(24, '\n'));
  EXPECT_EQ(host.presentCount, 0) << "nothing is shown";
  EXPECT_LT(host.NowMillis(), 5);
}

TEST(MainSequence, SetsTheCaptionCentresTheWindowAndSwitchesTheInputMethodOff) {
  struct Case {
    int frameWidth, frameHeight;  // added to the 640 x 432 client area
    int x, y;
  };
  const Case cases[] = {
      {6, 73, 189, 132},    // 646 x 505: (189, 131.5) -> 131.5 goes to the even 132
      {7, 73, 188, 132},    // 647 x 505: 188.5 goes to the even 188
      {0, 0, 192, 168},     // no frame at all
      {424, 400, -20, -32}, // larger than the desktop: partly off-screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameWidth);
    HeadlessHost host;
    host.screenSize = {1024, 768};
    host.frame = {c.frameWidth, c.frameHeight};
    bool titleSeen = false, imeOffOnTitle = false;
    host.onPoll = [&](HeadlessHost& h) {
      // Once the title's texts are up the player presses Esc.
      if (!titleSeen && TextCells(28, 1, 26) == "ブラインドタッチ練習ソフト") {
        titleSeen = true;
        imeOffOnTitle = !h.textInput;
        h.TypeAt(h.NowMillis(), "\x1b");
      }
    };
    EXPECT_EQ(RunMain(host), 0);
    EXPECT_EQ(host.title, kTitle);
    EXPECT_EQ(host.windowX, c.x);
    EXPECT_EQ(host.windowY, c.y);
    EXPECT_TRUE(titleSeen);
    EXPECT_TRUE(imeOffOnTitle);
    EXPECT_EQ(gGame.screenWidth, 1024.0f);
    EXPECT_EQ(gGame.screenHeight, 768.0f);
    EXPECT_EQ(gGame.windowWidth, 640.0f + c.frameWidth);
    EXPECT_EQ(gGame.windowHeight, 432.0f + c.frameHeight);
  }
}

TEST(MainSequence, EscOnTheFirstTitleShowsTheClosingScreenAndEnds) {
  HeadlessHost host;
  host.TypeAt(1000, "\x1b");
  EXPECT_EQ(RunMain(host), 0);
  EXPECT_GE(host.NowMillis(), 4000);
  EXPECT_LT(host.NowMillis(), 4400);
  EXPECT_EQ(TextCells(28, 12, 30), "タイプセイバーを終了しました。");
  // The start-up routines ran once before the title.
  EXPECT_EQ(gGame.firstTitle, 0.0f);
  EXPECT_EQ(gGame.laneX[8], 576.0f);
  EXPECT_EQ(gGame.letters[2][1], "Q");
  EXPECT_EQ(gGame.ufoPic3X, 540.0f);
  EXPECT_FALSE(host.textInput);
  EXPECT_TRUE(host.boxes.empty());
}

TEST(MainSequence, ClosingTheWindowOnTheTitleEndsWithoutTheClosingScreen) {
  HeadlessHost host;
  host.CloseAt(800);
  EXPECT_EQ(RunMain(host), 0);
  EXPECT_LT(host.NowMillis(), 1200);
  EXPECT_EQ(TextCells(28, 1, 26), "ブラインドタッチ練習ソフト");
  EXPECT_EQ(TextRow(12).find("終了"), std::string::npos);
}


TEST(MainSequence, AfterGamesTheTitleReturnsAndEscStillEnds) {
  HeadlessHost host;
  // Two games, lost by input misses (or landings), then Esc.
  int titles = 0;
  bool onTitle = false;
  host.onPoll = [&](HeadlessHost& h) {
    const bool title = TextCells(28, 1, 26) == "ブラインドタッチ練習ソフト";
    if (title && !onTitle) {
      ++titles;
      h.TypeAt(h.NowMillis() + 300, titles == 1 ? "1" : titles == 2 ? "2" : "\x1b");
      for (int i = 0; titles < 3 && i < 40; ++i) h.TypeAt(h.NowMillis() + 6000 + 300 * i, titles == 1 ? "q" : "z");
    }
    onTitle = title;
  };
  EXPECT_EQ(RunMain(host), 0);
  EXPECT_EQ(titles, 3);
  EXPECT_EQ(gGame.letterSet, 2.0f);
  EXPECT_TRUE(gGame.missCount == 5 || gGame.rocketsLeft == 0);
  EXPECT_EQ(TextCells(28, 12, 30), "タイプセイバーを終了しました。");
}

}  // namespace
