// Statement boundaries and the message pump, closing, Ctrl+C and error
// reports, presentation, and the host services of the start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "tests/support/harness.h"

namespace {

// Polls the key buffer like the game's loops do, forever.
[[noreturn]] void PollForever(int* passes = nullptr) {
  for (;;) {
    StatementBoundary();
    ReadKey();
    if (passes) ++*passes;
  }
}

TEST(Pump, RunsAtTheFirstBoundaryAndThenAtEveryEleventh) {
  HeadlessHost host;
  std::vector<int> arrivals;  // boundary numbers at which a freshly typed key became readable
  RunHeadless(host, [&] {
    int boundary = 0;
    for (int round = 0; round < 3; ++round) {
      StatementBoundary();
      ++boundary;
      if (round == 0) {
        EXPECT_EQ(boundary, 1);
      }
      host.TypeAt(0, "z");  // queued right after a pump
      for (;;) {
        if (!ReadKey().empty()) break;
        StatementBoundary();
        ++boundary;
      }
      arrivals.push_back(boundary);
    }
  });
  // The key typed after the pump at boundary 1 arrives at the pump of boundary 12, and so on.
  EXPECT_EQ(arrivals, (std::vector<int>{12, 23, 34}));
}

TEST(Pump, CloseEndsTheProgramWithExitCode0AtTheNextPump) {
  HeadlessHost host;
  host.CloseAt(3000);
  int passes = 0;
  int passesAtClose = -1;
  host.onPoll = [&](HeadlessHost& h) {
    if (passesAtClose < 0 && h.NowMillis() >= 3000) passesAtClose = passes;
  };
  EXPECT_EQ(RunHeadless(host, [&] { PollForever(&passes); }), 0);
  EXPECT_GE(host.NowMillis(), 3000);
  EXPECT_LT(host.NowMillis(), 3300);
  EXPECT_EQ(passes, passesAtClose);  // no statement ran after the pump that took the close
  EXPECT_TRUE(host.boxes.empty());
}

TEST(Pump, CloseDuringASleepEndsItAtOnce) {
  HeadlessHost host;
  host.CloseAt(100);
  int statementsAfterSleep = 0;
  EXPECT_EQ(RunHeadless(host, [&] {
              StatementBoundary();
              WaitTicks(300);
              for (;;) {
                StatementBoundary();
                ++statementsAfterSleep;
              }
            }),
            0);
  EXPECT_EQ(host.NowMillis(), 100) << "the sleep ended with the close";
  EXPECT_EQ(statementsAfterSleep, 0);
}

// The waits a polling loop asks for: each blocks until its event or its time,
// and wakes at once for a key; a key already in the key buffer means no wait.
TEST(Waits, WakeForAKeyOrAtTheirTimeAndNeverSpin) {
  struct Case {
    const char* what;
    int64_t keyAtMs;          // -1: none
    bool keyBeforeTheWait;    // typed and pumped before the wait starts
    int32_t untilOffsetMs;    // WaitForEventUntil(now + this); -1: WaitForEvent
    int64_t wantEndMs;
  };
  const Case cases[] = {
      {"WaitForEvent, a key at 10 s", 10000, false, -1, 10000},
      {"WaitForEventUntil +500 ms, no key", -1, false, 500, 500},
      {"WaitForEventUntil +500 ms, a key at 200 ms", 200, false, 500, 200},
      {"WaitForEventUntil +0 ms", -1, false, 0, 0},
      {"WaitForEvent, a key already in the buffer", 0, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    host.statementMicros = 0;
    host.giveUpAtMicros = 60 * 1000000;
    if (c.keyAtMs >= 0) host.TypeAt(c.keyAtMs, "k");
    int64_t endedAt = -1;
    int waits = -1;
    Text key;
    RunHeadless(host, [&] {
      if (c.keyBeforeTheWait) TakePendingMessages();
      const int waitsBefore = host.waitCount;
      if (c.untilOffsetMs < 0) WaitForEvent();
      else WaitForEventUntil(ClockMillis() + c.untilOffsetMs);
      endedAt = host.NowMillis();
      waits = host.waitCount - waitsBefore;
      key = ReadKey();
    });
    EXPECT_EQ(endedAt, c.wantEndMs);
    EXPECT_LE(waits, c.keyAtMs > 1000 ? 11 : 1) << "the host was asked to wait this often";
    EXPECT_EQ(key, c.keyAtMs >= 0 ? "k" : "") << "a key that came is in the key buffer at once";
  }
}

TEST(Waits, UntilAClockTimeAcrossMidnight) {
  HeadlessHost host;
  host.statementMicros = 0;
  host.startOfDayMillis = 86400000 - 300;
  int64_t endedAt = -1;
  RunHeadless(host, [&] {
    WaitForEventUntil(200);  // 200 ms after midnight, 500 ms from now
    endedAt = host.NowMillis();
    WaitForEventUntil(86400000 - 100);  // half a day back: passed, no wait
    EXPECT_EQ(host.NowMillis(), endedAt);
  });
  EXPECT_EQ(endedAt, 500);
}

// A wait until a clock time keeps to the monotonic end it had when the
// program read the clock, whichever way the local clock is set during the
// wait: set back (daylight saving ending, a manual change) it does not hold
// the wait an hour. Set forward between the reading and the wait, the time
// has passed on the clock as it now reads: no wait, which costs a pass.
TEST(Waits, UntilAClockTimeWhenTheLocalClockIsSetBackOrForward) {
  constexpr int64_t kHour = 3600 * 1000;
  const struct {
    const char* what;
    int64_t stepAtMs;  // virtual time of the step (0: right after the reading)
    int64_t byMs;
    int64_t wantEndMs;
  } cases[] = {
      {"no step", -1, 0, 500},
      {"an hour back during the wait", 200, -kHour, 500},
      {"an hour back between the reading and the wait", 0, -kHour, 500},
      {"thirteen hours back during the wait", 200, -13 * kHour, 500},
      {"a minute back during the wait", 200, -60 * 1000, 500},
      {"an hour forward during the wait", 200, kHour, 500},
      {"an hour forward between the reading and the wait", 0, kHour, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int32_t startOfDay : {10 * 3600 * 1000, 86400000 - 300, 100}) {
      SCOPED_TRACE(startOfDay);
      HeadlessHost host;
      host.statementMicros = 0;
      host.startOfDayMillis = startOfDay;
      host.giveUpAtMicros = int64_t{3} * 3600 * 1000000;
      int64_t endedAt = -1;
      RunHeadless(host, [&] {
        const int32_t until = (ClockMillis() + 500) % 86400000;
        if (c.stepAtMs >= 0) host.StepLocalClockAt(c.stepAtMs, c.byMs);
        WaitForEventUntil(until);
        endedAt = host.NowMillis();
      });
      EXPECT_EQ(endedAt, c.wantEndMs);
    }
  }
}

TEST(Waits, CloseDuringAWaitEndsTheProgramWithExitCode0) {
  for (bool withTime : {false, true}) {
    HeadlessHost host;
    host.CloseAt(700);
    int statementsAfter = 0;
    EXPECT_EQ(RunHeadless(host, [&] {
                if (withTime) WaitForEventUntil(ClockMillis() + 5000);
                else WaitForEvent();
                for (;;) {
                  StatementBoundary();
                  ++statementsAfter;
                }
              }),
              0);
    EXPECT_EQ(host.NowMillis(), 700);
    EXPECT_EQ(statementsAfter, 0);
  }
}

// A loop that waits in WaitForEventPolling comes out of the wait as though it
// had made one empty pass every 10 µs: the count follows the virtual clock
// exactly, and a key 10 µs later finds one pass more.
TEST(Waits, PollingWaitsPayTheEmptyPassesTheyStandFor) {
  const struct { int64_t keyAtMicros; int64_t wantPasses; } cases[] = {
      {10, 1}, {20, 2}, {25, 2}, {999990, 99999}, {2500000, 250000}, {2500010, 250001},
  };
  for (const auto& c : cases) {
    HeadlessHost host;
    host.statementMicros = 0;
    host.AtMicros(c.keyAtMicros, host::Event::Char('k'));
    int64_t passes = 0;
    RunHeadless(host, [&] { WaitForEventPolling([&](int64_t n) { passes += n; }); });
    EXPECT_EQ(passes, c.wantPasses) << "key at " << c.keyAtMicros << " us";
  }
}

TEST(Present, DrawingIsShownBeforeASleepAndWithinARefreshAtAPump) {
  HeadlessHost host;
  RunHeadless(host, [&] {
    StatementBoundary();
    const int before = host.presentCount;
    DrawLine(10, 10, 20, 20, 0, 5, 2);
    WaitTicks(5);
    EXPECT_EQ(host.presentCount, before + 1);
    EXPECT_EQ(host.lastFrame[15 * 640 + 15], GraphicsColour(5));

    WaitTicks(5);  // nothing changed: nothing presented
    EXPECT_EQ(host.presentCount, before + 1);

    DrawLine(30, 30, 40, 40, 0, 13, 2);
    const int64_t drawnAt = host.NowMicros();
    while (host.presentCount == before + 1) {
      StatementBoundary();
      ReadKey();
    }
    EXPECT_LE(host.NowMicros() - drawnAt, 17000);
    EXPECT_EQ(host.lastFrame[35 * 640 + 35], GraphicsColour(13));
  });
}

TEST(Present, AtMostOncePerRefresh) {
  HeadlessHost host;
  host.statementMicros = 100;  // 3000 statements: 0.3 s, some 18 refreshes
  std::vector<int64_t> times;
  host.onPresent = [&](const uint32_t*) { times.push_back(host.NowMicros()); };
  RunHeadless(host, [&] {
    for (int i = 0; i < 3000; ++i) {
      StatementBoundary();
      DrawLine(static_cast<float>(i % 600), 0, static_cast<float>(i % 600), 5, 0, i % 16, 2);
      ReadKey();
    }
  });
  ASSERT_GT(times.size(), 3u);
  for (size_t i = 2; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 16000) << i;
}

TEST(Reports, CtrlCWritesTheBreakReportWaitsForAKeyAndEnds) {
  HeadlessHost host;
  host.TypeAt(1000, "\x03");
  host.TypeAt(5000, "y");
  std::vector<Text> gameKeys;
  int64_t endedAt = 0;
  const int code = RunHeadless(host, [&] {
    SetColor(0, 7);
    LocateCursor(0, 0, 3);
    for (;;) {
      StatementBoundary();
      const Text k = ReadKey();
      if (!k.empty()) gameKeys.push_back(k);
    }
  });
  endedAt = host.NowMillis();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(gameKeys.empty());  // Ctrl+C never reached the game
  EXPECT_GE(endedAt, 5000);
  const std::string row4 = TextRow(4);
  EXPECT_EQ(row4.rfind("中断しました タイプセイバー[", 0), 0u) << row4;
  EXPECT_NE(TextCells(0, 4, 80).find("行] "), std::string::npos) << row4;  // the blank after the line
  EXPECT_EQ(TextRow(5), "任意のキーを押してください");
}

TEST(Reports, ARepaintDuringTheReportsWaitKeepsItsCaret) {
  HeadlessHost host;
  host.TypeAt(1000, "\x03");
  host.At(2000, host::Event::RepaintRequest());
  host.TypeAt(5000, "y");
  std::vector<uint32_t> beforeRepaint, afterRepaint;
  int caretX = -1, caretY = -1;
  host.onPoll = [&](HeadlessHost& h) {
    const Surface& s = gScreen.surface;
    if (!s.caretVisible) return;
    if (beforeRepaint.empty() && h.NowMillis() < 2000) {
      beforeRepaint = h.lastFrame;
      caretX = s.caretX;
      caretY = s.caretY;
    }
    if (h.NowMillis() >= 5000 && afterRepaint.empty()) afterRepaint = h.lastFrame;
  };
  EXPECT_EQ(RunHeadless(host, [&] { PollForever(); }), 0);
  ASSERT_FALSE(beforeRepaint.empty());
  ASSERT_FALSE(afterRepaint.empty());
  ASSERT_GE(caretX, 0);
  int caretPixels = 0;
  for (int j = 0; j < kCellHeight; ++j)
    for (int i = 0; i < 2; ++i)
      caretPixels += beforeRepaint[static_cast<size_t>((caretY + j) * host::kWidth + caretX + i)] == Rgb(255, 255, 255);
  EXPECT_EQ(caretPixels, 2 * kCellHeight);
  EXPECT_TRUE(afterRepaint == beforeRepaint);  // the repaint gives back the same picture, caret and all
}

TEST(Reports, AnErrorWritesModuleLineAndNumberThenEndsOnAKey) {
  HeadlessHost host;
  host.TypeAt(2000, "n");
  int line = 0;
  const int code = RunHeadless(host, [&] {
    LocateCursor(0, 0, 5);
    StatementBoundary(); line = __LINE__;
    LocateCursor(0, 80, 0);  // column 80 does not exist
  });
  EXPECT_EQ(code, 1);
  EXPECT_GE(host.NowMillis(), 2000);
  EXPECT_EQ(TextRow(6), "タイプセイバー [" + std::to_string(line) + "行]:エラー[5]");
  EXPECT_EQ(TextRow(7), "任意のキーを押してください");
}

TEST(Reports, ClosingDuringTheReportsWaitEndsAtOnce) {
  HeadlessHost host;
  host.TypeAt(100, "\x03");
  host.CloseAt(700);
  const int code = RunHeadless(host, [&] { PollForever(); });
  EXPECT_EQ(code, 0);
  EXPECT_LT(host.NowMillis(), 1000);
}

TEST(HostServices, MoveWindowToRoundsHalvesToEven) {
  const struct { float x, y; int wantX, wantY; } cases[] = {
      {153.5f, 100, 154, 100}, {152.5f, 100, 152, 100}, {189.0f, 131.5f, 189, 132}, {188.5f, 131.5f, 188, 132},
      {-0.5f, -1.5f, 0, -2},
  };
  for (const auto& c : cases) {
    HeadlessHost host;
    RunHeadless(host, [&] { MoveWindowTo(0, c.x, c.y); });
    EXPECT_EQ(host.windowX, c.wantX) << c.x;
    EXPECT_EQ(host.windowY, c.wantY) << c.y;
  }
}

TEST(HostServices, BadArgumentsRaiseTheirErrors) {
  const struct { const char* what; std::function<void()> call; int error; } cases[] = {
      {"title over 64 bytes", [] { SetWindowTitle(0, Text(65, 'x')); }, 5},
      {"screen size 109", [] { GetScreenSize(0, 109); }, 1005},
      {"ime mode 8", [] { SetImeMode(0, 8); }, 5},
      {"ime mode 3", [] { SetImeMode(0, 3); }, 5},
      {"move to 3e9", [] { MoveWindowTo(0, 3e9f, 0); }, 1005},
      {"window 1", [] { ReadKey(1); }, 5},
  };
  for (const auto& c : cases) {
    HeadlessHost host;
    host.TypeAt(0, " ");
    EXPECT_EQ(RunHeadless(host, c.call), 1) << c.what;
    EXPECT_NE(TextPlane().find("エラー[" + std::to_string(c.error) + "]"), std::string::npos) << c.what;
  }
}

TEST(HostServices, ScreenAndWindowSizesAndTitle) {
  HeadlessHost host;
  host.screenSize = {1280, 1024};
  RunHeadless(host, [&] {
    EXPECT_EQ(GetScreenSize(0, 8), 1280);
    EXPECT_EQ(GetScreenSize(0, 10), 1024);
    EXPECT_EQ(GetWindowWidth(0), 646.0f);
    EXPECT_EQ(GetWindowHeight(0), 505.0f);
    SetWindowTitle(0, SJ("タイプセイバーＶｅｒ2002.1.5　by ミナモ舎"));
  });
  EXPECT_EQ(host.title, "タイプセイバーＶｅｒ2002.1.5　by ミナモ舎");
}

TEST(HostServices, InputMethodSwitchesOffAndBack) {
  HeadlessHost host;
  std::vector<int> modes;
  RunHeadless(host, [&] {
    modes.push_back(GetImeMode(0));
    SetImeMode(0, 2);
    modes.push_back(GetImeMode(0));
    SetImeMode(0, 4);
    modes.push_back(GetImeMode(0));
    SetImeMode(0, 2);
    SetImeMode(0, 0);  // back to the state before the first switch: on
    modes.push_back(GetImeMode(0));
  });
  EXPECT_EQ(modes, (std::vector<int>{1, 2, 1, 1}));

  HeadlessHost refusing;
  refusing.refuseTextInputOff = true;
  refusing.TypeAt(0, " ");
  EXPECT_EQ(RunHeadless(refusing, [] { SetImeMode(0, 2); }), 1);
  EXPECT_NE(TextPlane().find("エラー[75]"), std::string::npos);
}

TEST(HostServices, InstanceLockNameAndAnswer) {
  HeadlessHost host;
  int first = 1;
  RunHeadless(host, [&] { first = IsAnotherInstanceRunning(); }, "typesaber");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(host.lockName, "QKZWtypesaber");

  HeadlessHost second;
  second.lockResult = host::LockResult::HeldByOther;
  RunHeadless(second, [&] { first = IsAnotherInstanceRunning(); });
  EXPECT_EQ(first, -1);
}

TEST(Faults, UnrecoverableFaultBoxNamesModuleAndLine) {
  HeadlessHost host;
  int line = 0;
  RunHeadless(host, [&] {
    SetWindowTitle(0, SJ("タイトル"));
    StatementBoundary(); line = __LINE__;
    ReportUnrecoverableFault();
  });
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "タイトル");
  EXPECT_EQ(host.boxes[0].text, "続行不可能なエラーが発生しました タイプセイバー [" + std::to_string(line) + "行]\r\n");
}

}  // namespace
