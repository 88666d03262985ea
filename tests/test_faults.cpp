// Faults met at every wait of the real main sequence: the window closed while
// the program waits, Ctrl+C on the screens that wait for keys, a flood of
// keys during a game, and a machine without the Japanese fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "shell/game.h"
#include "tests/support/harness.h"
#include "tests/support/player.h"
#include "text/sjis.h"

namespace {

using player::CellsHold;
using player::ClosingTextShown;
using player::Game;
using player::PassPromptShown;
using player::ScriptedPlayer;
using player::TitleKeyLoopShown;

uint64_t Fnv(uint64_t h, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Everything the window could show: the on-screen image, the graphics plane
// and the text plane.
uint64_t WindowChecksum() {
  const Surface& s = gScreen.surface;
  uint64_t h = 1469598103934665603ull;
  h = Fnv(h, s.screen.data(), s.screen.size() * sizeof(uint32_t));
  h = Fnv(h, s.plane.data(), s.plane.size() * sizeof(uint32_t));
  for (const auto& row : s.text)
    for (const TextCell& c : row) h = Fnv(h, &c, sizeof c);
  return h;
}

// The headless host, watching one event of interest (the window's close by
// default): when it is scheduled, when it is taken, and what the program does
// afterwards.
class FaultHost : public HeadlessHost {
 public:
  std::function<void(FaultHost&, int ms)> onSleep;  // before each sleep
  std::function<void(FaultHost&)> onBeep;           // after each beep

  // The event of interest: a close, or the first typed character `markCode`.
  int markCode = -1;
  int64_t markArrivesMs = -1;
  bool markTaken = false;
  int64_t markTakenMs = -1;
  int emptyPollsWhileMarkWaits = 0;  // polls that came back empty although it was there
  int presentsAtMark = 0;
  uint64_t windowAtMark = 0;
  int boundariesAfterMark = 0;
  int presentsAfterMark = 0;
  int charactersTaken = 0;

  void CloseWindowAt(int64_t atMs) {
    if (markArrivesMs >= 0) return;
    markArrivesMs = atMs;
    CloseAt(atMs);
  }
  void TypeMarkAt(int64_t atMs, char c) {
    if (markArrivesMs >= 0) return;
    markCode = static_cast<unsigned char>(c);
    markArrivesMs = atMs;
    TypeAt(atMs, std::string(1, c));
  }

  bool PollEvent(host::Event& e) override {
    const bool got = HeadlessHost::PollEvent(e);
    const bool waiting = markArrivesMs >= 0 && !markTaken && NowMillis() >= markArrivesMs;
    if (!got) {
      if (waiting) ++emptyPollsWhileMarkWaits;
      return false;
    }
    if (e.type == host::Event::Type::Character) ++charactersTaken;
    if (markCode >= 0 && e.type == host::Event::Type::Character && static_cast<int>(e.character) == markCode) TakeMark();
    return true;
  }
  // A close is taken when the program first sees it requested.
  bool CloseRequested() override {
    const bool asked = HeadlessHost::CloseRequested();
    if (asked && markCode < 0) TakeMark();
    return asked;
  }
  void TakeMark() {
    if (markArrivesMs < 0 || markTaken) return;
    markTaken = true;
    markTakenMs = NowMillis();
    presentsAtMark = presentCount;
    windowAtMark = WindowChecksum();
  }
  void Present(const uint32_t* pixels, std::span<const host::Rect> parts) override {
    if (markTaken) ++presentsAfterMark;
    HeadlessHost::Present(pixels, parts);
  }
  void StatementTick() override {
    if (markTaken) ++boundariesAfterMark;
    HeadlessHost::StatementTick();
  }
  void SleepMillis(int ms) override {
    if (onSleep) onSleep(*this, ms);
    HeadlessHost::SleepMillis(ms);
  }
  void Beep() override {
    HeadlessHost::Beep();
    if (onBeep) onBeep(*this);
  }
};

// The row holding these Shift-JIS bytes from column 0, or -1.
int RowStartingWith(const Text& sjis) {
  for (int r = 0; r < kRows; ++r)
    if (CellsHold(0, r, sjis)) return r;
  return -1;
}
bool ReportPromptShown() { return RowStartingWith(SJ("任意のキーを押してください")) >= 0; }

// The player of these tests: it types a mode 50 ms after the title screen's
// menu shows and each UFO's letter 40 ms after seeing it, and unless told
// leaves the pass screen unanswered and waits on the last title screen. A run
// that goes wrong is ended by its close after an hour of virtual time.
ScriptedPlayer FaultPlayer() {
  ScriptedPlayer p;
  p.titleNeedsMenu = true;
  p.answerPassScreen = false;
  p.leaveWithEsc = false;
  p.virtualLimitMs = 3600 * 1000;
  return p;
}

// Whether a game of the player's showed this.
bool Saw(const ScriptedPlayer& p, bool Game::*what) {
  return std::any_of(p.games.begin(), p.games.end(), [what](const Game& g) { return g.*what; });
}

// Runs the real main sequence with the player.
int RunMain(FaultHost& host, ScriptedPlayer& p) {
  gGame = GameState{};
  p.Attach(host);
  const int code = RunHeadless(host, MainSequence);
  host.onPoll = nullptr;
  host.onSleep = nullptr;
  host.onBeep = nullptr;
  return code;
}

// ---------------------------------------------------------------------------
// The window closed while the program waits

struct CloseCase {
  const char* wait;
  std::function<void(FaultHost&, ScriptedPlayer&)> arrange;  // the player's part and the close
  std::function<void(const FaultHost&, const ScriptedPlayer&)> check;  // the program did not get past the wait
  int exitCode = 0;
};

// The close arrives halfway through the first sleep of `ms` for which `when` holds.
std::function<void(FaultHost&, int)> CloseDuringSleep(int ms, std::function<bool()> when = [] { return true; }) {
  return [ms, when](FaultHost& h, int sleepMs) {
    if (sleepMs == ms && when()) h.CloseWindowAt(h.NowMillis() + ms / 2);
  };
}

const std::vector<CloseCase>& CloseCases() {
  static const std::vector<CloseCase> cases = {
      {"the title screen's key loop",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "1";  // typed 50 ms after the menu shows: too late
         p.beforeEachPoll = [&h](ScriptedPlayer&, HeadlessHost&) {
           if (TitleKeyLoopShown()) h.CloseWindowAt(h.NowMillis() + 20);
         };
       },
       [](const FaultHost&, const ScriptedPlayer& p) {
         EXPECT_EQ(p.titleScreens, 1);
         EXPECT_EQ(gGame.ufosLeft, 0) << "no game started";
         EXPECT_FALSE(ClosingTextShown());
       }},
      {"the get-ready countdown",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "1";
         h.onSleep = CloseDuringSleep(1000, [] { return CellsHold(38, 10, SJ("　２")); });
       },
       [](const FaultHost&, const ScriptedPlayer&) {
         EXPECT_EQ(gGame.stepStartMillis, 0) << "the game's loop never started";
         EXPECT_EQ(gGame.ufoRow, 3);
       }},
      {"a hit's explosion",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "1";
         // The second beep of a hit is its explosion's; the close comes during its rings' pause.
         auto hitBeeps = std::make_shared<int>(0);
         h.onBeep = [hitBeeps](FaultHost& fh) {
           if (gGame.hitFlag == 1 && ++*hitBeeps == 2) fh.CloseWindowAt(fh.NowMillis() + 40);
         };
       },
       [](const FaultHost&, const ScriptedPlayer&) {
         EXPECT_EQ(gGame.ufosLeft, 30) << "the UFO shot down was never counted";
       }},
      {"a landing's explosion",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "3";
         p.onUfo = player::NeverShoot;
         h.onBeep = [](FaultHost& fh) {
           if (gGame.ufoRow >= 19) fh.CloseWindowAt(fh.NowMillis() + 40);
         };
       },
       [](const FaultHost&, const ScriptedPlayer&) {
         EXPECT_EQ(gGame.rocketsLeft, 3) << "the landing never took its rocket";
         EXPECT_EQ(gGame.ufoRow, 19);
       }},
      {"the game-over flashing",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "1";
         p.onUfo = player::MissFiveTimes();
         auto flashes = std::make_shared<int>(0);
         h.onSleep = [flashes](FaultHost& fh, int ms) {
           if (ms == 150 && gGame.missCount >= 5 && ++*flashes == 5) fh.CloseWindowAt(fh.NowMillis() + 70);
         };
       },
       // The flashing sleeps without taking messages: the close is taken at
       // the first message processing after it, up to ten statements later.
       [](const FaultHost&, const ScriptedPlayer& p) { EXPECT_EQ(p.titleScreens, 1); }},
      {"the game-over text",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "1";
         p.onUfo = player::MissFiveTimes();
         h.onSleep = CloseDuringSleep(2000, [] { return gGame.missCount >= 5; });
       },
       [](const FaultHost&, const ScriptedPlayer& p) {
         EXPECT_TRUE(Saw(p, &Game::gameOverText));
         EXPECT_EQ(p.titleScreens, 1);
       }},
      {"the pass screen's wait for Space",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "1";
         p.answerPassScreen = true;  // 50 ms after the prompt shows: too late
         p.beforeEachPoll = [&h](ScriptedPlayer&, HeadlessHost&) {
           if (PassPromptShown()) h.CloseWindowAt(h.NowMillis() + 20);
         };
       },
       [](const FaultHost&, const ScriptedPlayer& p) {
         EXPECT_TRUE(Saw(p, &Game::passScreen));
         EXPECT_TRUE(PassPromptShown());
         EXPECT_EQ(p.titleScreens, 1);
       }},
      {"the closing screen",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.leaveWithEsc = true;
         h.onSleep = CloseDuringSleep(3000, ClosingTextShown);
       },
       [](const FaultHost&, const ScriptedPlayer&) { EXPECT_TRUE(ClosingTextShown()); }},
      {"the break report's wait",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "1";
         auto typed = std::make_shared<bool>(false);
         p.beforeEachPoll = [&h, typed](ScriptedPlayer& pl, HeadlessHost&) {
           if (!*typed && gGame.ufoRow >= 4) {
             *typed = true;
             pl.Stop();  // no key of the player's may end the report
             h.TypeAt(h.NowMillis() + 30, "\x03");
           }
           if (*typed && ReportPromptShown()) h.CloseWindowAt(h.NowMillis() + 500);
         };
       },
       [](const FaultHost&, const ScriptedPlayer&) {
         EXPECT_GE(RowStartingWith(SJ("中断しました タイプセイバー[")), 0) << TextPlane();
       }},
      {"the error report's wait",
       [](FaultHost& h, ScriptedPlayer& p) {
         // The input method refuses to be switched off: error 75 at start-up.
         h.refuseTextInputOff = true;
         p.beforeEachPoll = [&h](ScriptedPlayer&, HeadlessHost&) {
           if (ReportPromptShown()) h.CloseWindowAt(h.NowMillis() + 500);
         };
       },
       [](const FaultHost&, const ScriptedPlayer&) {
         EXPECT_NE(TextPlane().find("エラー[75]"), std::string::npos) << TextPlane();
       },
       1},
      {"the error report's wait, raised on the pass screen",
       [](FaultHost& h, ScriptedPlayer& p) {
         p.modes = "1";
         p.beforeEachPoll = [&h](ScriptedPlayer&, HeadlessHost&) {
           // The player switches the input method on, and now it will not go
           // off again; the screen finds out at the next key typed.
           if (PassPromptShown() && !h.refuseTextInputOff) {
             h.textInput = true;
             h.refuseTextInputOff = true;
             h.TypeAt(h.NowMillis() + 200, "x");
           }
           if (h.refuseTextInputOff && ReportPromptShown()) h.CloseWindowAt(h.NowMillis() + 500);
         };
       },
       [](const FaultHost&, const ScriptedPlayer& p) {
         EXPECT_TRUE(Saw(p, &Game::passScreen));
         EXPECT_NE(TextPlane().find("エラー[75]"), std::string::npos) << TextPlane();
         EXPECT_EQ(p.titleScreens, 1);
       },
       1},
  };
  return cases;
}

class CloseWhileWaiting : public ::testing::TestWithParam<size_t> {};

TEST_P(CloseWhileWaiting, EndsAtTheNextPumpAndDrawsNothingMore) {
  const CloseCase& c = CloseCases()[GetParam()];
  SCOPED_TRACE(c.wait);
  FaultHost host;
  ScriptedPlayer p = FaultPlayer();
  c.arrange(host, p);
  const int code = RunMain(host, p);

  EXPECT_EQ(code, c.exitCode);
  ASSERT_GE(host.markArrivesMs, 0) << "the wait was never reached";
  ASSERT_TRUE(host.markTaken) << "the close was never taken";
  EXPECT_LT(host.markArrivesMs, 3600 * 1000);
  EXPECT_GE(host.markTakenMs, host.markArrivesMs);
  // The first look at the window's events after the close arrived took it.
  EXPECT_EQ(host.emptyPollsWhileMarkWaits, 0);
  EXPECT_EQ(host.boundariesAfterMark, 0) << "a statement ran after the close";
  EXPECT_EQ(host.presentsAfterMark, 0) << "something was shown after the close";
  EXPECT_EQ(WindowChecksum(), host.windowAtMark) << "the planes changed after the close";
  EXPECT_TRUE(host.boxes.empty());
  c.check(host, p);
  std::printf("%s: close arrived at %.3f s, taken %lld ms later, exit code %d\n", c.wait,
              host.markArrivesMs / 1000.0, static_cast<long long>(host.markTakenMs - host.markArrivesMs), code);
}

INSTANTIATE_TEST_SUITE_P(EveryWait, CloseWhileWaiting, ::testing::Range<size_t>(0, CloseCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& p) {
                           std::string name;
                           for (const char* s = CloseCases()[p.param].wait; *s; ++s)
                             if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
                           return name;
                         });

// ---------------------------------------------------------------------------
// Ctrl+C: the break report, then a key ends the program

struct BreakCase {
  const char* where;
  std::function<void(ScriptedPlayer&)> arrange;
  std::function<bool()> when;  // Ctrl+C is typed the first time this holds
  std::function<void(const ScriptedPlayer&)> check;
};

TEST(CtrlC, ShowsTheBreakReportAndAKeyThenEndsTheProgram) {
  const BreakCase cases[] = {
      {"the title screen", [](ScriptedPlayer&) {}, TitleKeyLoopShown,
       [](const ScriptedPlayer&) { EXPECT_EQ(gGame.ufosLeft, 0) << "no game started"; }},
      {"a game", [](ScriptedPlayer& p) { p.modes = "1"; }, [] { return gGame.ufoRow >= 4 && gGame.ufosLeft < 28; },
       [](const ScriptedPlayer& p) {
         EXPECT_EQ(gGame.ufosLeft, 27) << "the game stopped at the break";
         EXPECT_EQ(p.titleScreens, 1);
       }},
      {"the pass screen", [](ScriptedPlayer& p) { p.modes = "1"; }, PassPromptShown,
       [](const ScriptedPlayer& p) {
         EXPECT_TRUE(PassPromptShown());
         EXPECT_EQ(p.titleScreens, 1);
       }},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.where);
    FaultHost host;
    ScriptedPlayer p = FaultPlayer();
    c.arrange(p);
    bool ctrlC = false;
    int64_t reportShownMs = -1;
    p.beforeEachPoll = [&](ScriptedPlayer& pl, HeadlessHost&) {
      if (!ctrlC && c.when()) {
        ctrlC = true;
        pl.Stop();  // no key of the player's may end the report
        host.TypeAt(host.NowMillis() + 30, "\x03");
      }
      if (ctrlC && reportShownMs < 0 && ReportPromptShown()) {
        reportShownMs = host.NowMillis();
        // "x" is never typed by the player: it is the key that ends the report.
        host.TypeMarkAt(reportShownMs + 700, 'x');
      }
    };
    const int code = RunMain(host, p);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(ctrlC);
    ASSERT_GE(reportShownMs, 0) << "no break report";
    ASSERT_TRUE(host.markTaken);
    EXPECT_EQ(host.markTakenMs, reportShownMs + 700) << "the report waited for the key, and no longer";
    EXPECT_EQ(host.boundariesAfterMark, 0) << "the game went on after the report";
    const int breakRow = RowStartingWith(SJ("中断しました タイプセイバー["));
    ASSERT_GE(breakRow, 0) << TextPlane();
    const std::string line = TextRow(breakRow);
    const std::string prefix = "中断しました タイプセイバー[";
    const size_t close = line.find("行]");
    ASSERT_NE(close, std::string::npos) << line;
    const std::string number = line.substr(prefix.size(), close - prefix.size());
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
    // The prompt on the next row, written over whatever the row held.
    EXPECT_EQ(RowStartingWith(SJ("任意のキーを押してください")), breakRow + 1) << TextPlane();
    EXPECT_TRUE(host.boxes.empty());
    c.check(p);
  }
}

// ---------------------------------------------------------------------------
// A flood of keys during a game

TEST(KeyFlood, TenThousandKeysKeepTheFirst255AndNeitherStallNorEndTheGame) {
  FaultHost host;
  ScriptedPlayer p = FaultPlayer();
  p.modes = "1";
  p.answerPassScreen = true;
  p.leaveWithEsc = true;
  // 255 keys that do nothing in a game, then letters that would all be input misses.
  const std::string harmless = "0567890.,-/@[] ";
  std::string kept;
  for (size_t i = 0; i < 255; ++i) kept += harmless[(i * 7) % harmless.size()];
  const int kFlood = 10000;
  const std::string flood = kept + std::string(kFlood - kept.size(), 'Q');

  bool typed = false, taken = false;
  int charsBefore = 0, beepsBefore = 0, beepsAfter = 0;
  int64_t typedMicros = -1, takenMicros = -1;
  std::chrono::steady_clock::time_point wallStart, wallEnd;
  std::string buffered;
  float missesOnceRead = -1;
  p.beforeEachPoll = [&](ScriptedPlayer&, HeadlessHost&) {
    if (!typed && gGame.ufoRow >= 4 && gGame.ufosLeft == 30) {
      // All at once, while the first UFO is on its way and before the player's shot.
      typed = true;
      charsBefore = host.charactersTaken;
      beepsBefore = host.beepCount;
      typedMicros = host.NowMicros();
      wallStart = std::chrono::steady_clock::now();
      host.TypeAt(host.NowMillis(), flood);
    } else if (typed && !taken && host.charactersTaken - charsBefore == kFlood) {
      // The poll after the last flood key, still within the same message processing.
      taken = true;
      takenMicros = host.NowMicros();
      wallEnd = std::chrono::steady_clock::now();
      beepsAfter = host.beepCount;
      const KeyBuffer& kb = gScreen.keys;
      for (uint8_t i = kb.readIndex; i != kb.writeIndex; ++i) buffered += static_cast<char>(kb.slots[i]);
    } else if (taken && missesOnceRead < 0 && !KeyWaiting()) {
      missesOnceRead = gGame.missCount;
    }
  };
  const int code = RunMain(host, p);

  EXPECT_EQ(code, 0);
  ASSERT_TRUE(typed);
  ASSERT_TRUE(taken) << "the flood was not taken";
  EXPECT_EQ(buffered, kept) << "the first 255 keys are kept, in order";
  EXPECT_EQ(beepsAfter - beepsBefore, kFlood - 255) << "each dropped key beeps";
  // A flood that arrives while the game waits for its clock comes in over two
  // message processings a few statements apart; either way no stall.
  EXPECT_GE(takenMicros, typedMicros);
  EXPECT_LT(takenMicros - typedMicros, 1000) << "taking the flood and its beeps must not stall the game";
  const double wallMs = std::chrono::duration<double, std::milli>(wallEnd - wallStart).count();
  EXPECT_EQ(missesOnceRead, 0) << "none of the dropped letters was judged";
  EXPECT_TRUE(Saw(p, &Game::passScreen)) << "the game went on to its end";
  EXPECT_EQ(gGame.missCount, 0);
  EXPECT_EQ(gGame.rocketsLeft, 3);
  EXPECT_EQ(p.titleScreens, 2);
  EXPECT_TRUE(ClosingTextShown());
  EXPECT_LT(host.NowMillis(), 3600 * 1000) << "the run ended through the closing screen";
  std::printf("flood: %d keys taken in %.2f ms of real time, %d beeps\n", kFlood, wallMs,
              beepsAfter - beepsBefore);
}

// ---------------------------------------------------------------------------
// No Japanese fonts on the machine

// Run in a process of its own, with fontconfig pointed at a configuration that
// knows no fonts at all: the machine itself is left as it is.
TEST(MissingFonts, AClearMessageAndAnExitBeforeTheGameRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string conf = ::testing::TempDir() + "typesaber-no-fonts.conf";
  {
    std::ofstream f(conf);
    f << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n";
  }
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        HeadlessHost host;
        bool ran = false;
        const int code = RunHeadless(host, [&] { ran = true; });
        for (const HeadlessHost::Box& b : host.boxes) {
          std::string text = b.text;
          for (char& ch : text)
            if (ch == '\n') ch = ' ';
          std::fprintf(stderr, "box [%s] %s: %s\n", b.caption.c_str(),
                       b.icon == host::BoxIcon::Stop ? "stop" : "other", text.c_str());
        }
        std::fprintf(stderr, "%zu box, %d presents, game %s\n", host.boxes.size(), host.presentCount,
                     ran ? "ran" : "not run");
        std::exit(code);
      },
      ::testing::ExitedWithCode(1),
      "box \\[typesaber\\.EXE\\] stop: システムに異常があります .*IPAGothic.*fonts-ipafont-gothic.*"
      "IPAMincho.*fonts-ipafont-mincho.*\n1 box, 0 presents, game not run");
  std::remove(conf.c_str());
}

}  // namespace
