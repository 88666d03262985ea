// Whole games through the real main sequence, from the title screen to the
// closing screen, played by a scripted player on the virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/text.h"
#include "shell/game.h"
#include "tests/support/harness.h"
#include "tests/support/player.h"

namespace {

using player::Game;
using player::MillisBetween;
using player::ScriptedPlayer;
using player::StepMillis;
using player::Ufo;

const std::set<int> kLaneXs = {64, 128, 192, 256, 384, 448, 512, 576};

const std::map<char, std::string> kSetLetters = {{'1', "ASDFGHJKL"}, {'2', "QWERTYUIOP"}, {'3', "ZXCVBNM"}};

// Runs the program with the player until it ends; returns the exit code.
int Play(HeadlessHost& host, ScriptedPlayer& p) {
  gGame = GameState{};
  p.Attach(host);
  const int code = RunHeadless(host, MainSequence);
  host.onPoll = nullptr;
  return code;
}

// Types the target once the UFO has reached `row`.
auto ShootAtRow(int row) {
  return [row](ScriptedPlayer& p, HeadlessHost& host, Ufo& u) {
    if (u.stage == 0 && gGame.ufoRow >= row) {
      p.Type(host, p.reactionMs, p.TargetKey());
      u.stage = 1;
    }
  };
}

// Shoots every UFO down but lets the third land, and types a wrong letter
// before shooting the fifth.
void LetTheThirdLandMissBeforeTheFifth(ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
  if (u.number == 3) return;
  if (u.number == 5) pl.Type(h, 30, ScriptedPlayer::WrongLetter());
  pl.Type(h, u.number == 5 ? 400 : pl.reactionMs, ScriptedPlayer::Target());
}

void ExpectNoUfoRepeatsItsPredecessorsPosition(const std::vector<Game>& games) {
  const Ufo* before = nullptr;
  for (const Game& g : games) {
    for (const Ufo& u : g.ufos) {
      if (before) { EXPECT_NE(u.letterIndex, before->letterIndex) << "game " << g.mode << ", UFO " << u.number; }
      before = &u;
    }
  }
}

// Every step interval is at least as long as the number of UFOs left asks;
// one without a hit or a landing in it is no more than two hundredths longer.
// Returns the numbers of UFOs left whose exact interval was seen.
std::set<int> CheckStepIntervals(const Game& g) {
  std::set<int> exact;
  for (size_t i = 2; i < g.steps.size(); ++i) {
    const player::Step& a = g.steps[i - 1];
    const player::Step& b = g.steps[i];
    const int32_t d = MillisBetween(a.startMillis, b.startMillis);
    EXPECT_GE(d, StepMillis(b.ufosLeft)) << "step " << i << " at " << b.ufosLeft << " left";
    EXPECT_LT(d, 2000) << "step " << i;
    if (a.ufosLeft == b.ufosLeft && a.rocketsLeft == b.rocketsLeft) {
      EXPECT_LE(d, StepMillis(b.ufosLeft) + 25) << "step " << i << " at " << b.ufosLeft << " left";
      exact.insert(static_cast<int>(b.ufosLeft));
    }
  }
  return exact;
}

TEST(WholeGames, APerfectPassInEachModeThenTheTitleAndTheClosingScreen) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "1234";
  // Every other UFO in lower case: "j" and "J" are the same shot.
  p.onUfo = [](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (u.stage != 0) return;
    std::string key = ScriptedPlayer::Target();
    if (u.number % 2 == 1) key[0] = static_cast<char>(key[0] + 32);
    pl.Type(h, pl.reactionMs, key);
    u.stage = 1;
  };
  ASSERT_EQ(Play(host, p), 0);
  EXPECT_FALSE(p.timedOut);
  ASSERT_EQ(p.games.size(), 4u);
  EXPECT_EQ(p.titleScreens, 5) << "Space on each pass screen leads back to the title";
  EXPECT_TRUE(p.closingScreen);
  for (const Game& g : p.games) {
    SCOPED_TRACE(std::string("mode ") + g.mode);
    EXPECT_TRUE(g.passScreen);
    EXPECT_TRUE(g.perfectLine);
    EXPECT_FALSE(g.gameOverText);
    EXPECT_EQ(g.ufos.size(), 30u);
    EXPECT_EQ(g.ufosLeft, 0);
    EXPECT_EQ(g.rocketsLeft, 3);
    EXPECT_EQ(g.missCount, 0);
    std::set<int> sets;
    for (const Ufo& u : g.ufos) {
      sets.insert(u.letterSet);
      if (g.mode != '4') { EXPECT_NE(kSetLetters.at(g.mode).find(u.letter), std::string::npos) << u.letter; }
      EXPECT_EQ(u.x, static_cast<int>(gGame.laneX[static_cast<size_t>(LaneOf(u.letter))])) << u.letter;
    }
    if (g.mode == '4') { EXPECT_GE(sets.size(), 2u) << "challenge mode mixes the rows"; }
    for (int x : g.ufoXs) EXPECT_EQ(kLaneXs.count(x), 1u) << "a UFO flew at x " << x;
  }
  ExpectNoUfoRepeatsItsPredecessorsPosition(p.games);
}

TEST(WholeGames, APassWithOneLandingAndOneMissIsNotPerfect) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "1";
  p.onUfo = [](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (u.stage != 0) return;
    u.stage = 1;
    LetTheThirdLandMissBeforeTheFifth(pl, h, u);
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  const Game& g = p.games[0];
  EXPECT_TRUE(g.passScreen);
  EXPECT_FALSE(g.perfectLine);
  EXPECT_EQ(g.ufos.size(), 31u);
  EXPECT_EQ(g.ufosLeft, 0);
  EXPECT_EQ(g.rocketsLeft, 2);
  EXPECT_EQ(g.missCount, 1);
  EXPECT_EQ(p.titleScreens, 2);
}

// A host that holds the program to showing, whenever it blocks or sleeps,
// exactly its on-screen image: every change presented, none left behind,
// however far apart the changes of one frame lie (a beam and the flames).
class FaithfulWindowHost final : public HeadlessHost {
 public:
  int checks = 0, stale = 0;
  int64_t firstStaleMs = -1;
  bool WaitEvent(host::Event& e, int64_t timeoutMicros) override {
    Check();
    return HeadlessHost::WaitEvent(e, timeoutMicros);
  }
  void SleepMillis(int ms) override {
    Check();
    HeadlessHost::SleepMillis(ms);
  }

 private:
  void Check() {
    if (gScreen.surface.screen.size() != lastFrame.size()) return;  // before the window exists
    ++checks;
    if (lastFrame != gScreen.surface.screen && stale++ == 0) firstStaleMs = NowMillis();
  }
};

TEST(WholeGames, TheWindowShowsTheOnScreenImageWheneverTheProgramWaits) {
  FaithfulWindowHost host;
  ScriptedPlayer p;
  p.modes = "12";
  // The first game: hits, a landing, a miss; the second: lost by misses.
  p.onUfo = [miss = player::MissFiveTimes()](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (pl.games.size() == 2) return miss(pl, h, u);
    if (u.stage != 0) return;
    u.stage = 1;
    LetTheThirdLandMissBeforeTheFifth(pl, h, u);
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 2u);
  EXPECT_TRUE(p.games[0].passScreen);
  EXPECT_TRUE(p.games[1].gameOverText);
  EXPECT_GT(host.checks, 300);
  EXPECT_EQ(host.stale, 0) << "first at " << host.firstStaleMs << " ms";
}

TEST(WholeGames, TheFifthInputMissEndsTheGameInItsPass) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "1";
  p.watchEveryStatement = true;
  p.onUfo = [](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (u.stage != 0) return;
    u.stage = 1;
    const std::string wrong = ScriptedPlayer::WrongLetter();
    for (int k = 0; k < 5; ++k) pl.Type(h, 30 + 170 * k, wrong);
    // Typed during the fifth beam: the game is over before it is read.
    pl.Type(h, 30 + 170 * 4 + 20, wrong);
  };
  std::set<int> panelShowed;
  p.watch = [&](ScriptedPlayer&, HeadlessHost&, Game&) {
    const Text shown = ToFullWidth(NumberToText(gGame.missCount));
    if (player::CellsHold(74, 1, shown)) panelShowed.insert(static_cast<int>(gGame.missCount));
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  const Game& g = p.games[0];
  EXPECT_EQ(g.missCount, 5);
  EXPECT_FALSE(g.passScreen);
  EXPECT_TRUE(g.gameOverText);
  EXPECT_EQ(g.ufos.size(), 1u);
  EXPECT_EQ(g.ufosLeft, 30);
  EXPECT_EQ(g.rocketsLeft, 3);
  EXPECT_EQ(panelShowed, (std::set<int>{0, 1, 2, 3, 4, 5})) << "each miss shows at once, ５ included";
  ASSERT_FALSE(g.ufos.empty());
  EXPECT_EQ(host.beepCount - g.ufos[0].beepsAtSight, 5) << "five beams, the sixth key never judged";
  EXPECT_EQ(p.titleScreens, 2);
}

TEST(WholeGames, TheThirdLandingEndsTheGame) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "3";
  p.watchEveryStatement = true;
  p.onUfo = player::NeverShoot;
  std::set<int> panelShowed;
  std::vector<int64_t> landedMs;  // when each landing's rocket was taken, after its explosions
  float rockets = 3;
  p.watch = [&](ScriptedPlayer&, HeadlessHost& h, Game&) {
    const Text shown = ToFullWidth(NumberToText(gGame.rocketsLeft));
    if (player::CellsHold(74, 0, shown)) panelShowed.insert(static_cast<int>(gGame.rocketsLeft));
    if (gGame.rocketsLeft < rockets) {
      rockets = gGame.rocketsLeft;
      landedMs.push_back(h.NowMillis());
    }
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  const Game& g = p.games[0];
  EXPECT_EQ(g.rocketsLeft, 0);
  EXPECT_EQ(g.ufosLeft, 30);
  EXPECT_EQ(g.missCount, 0);
  EXPECT_EQ(g.ufos.size(), 3u);
  EXPECT_FALSE(g.passScreen);
  EXPECT_TRUE(g.gameOverText);
  EXPECT_EQ(panelShowed, (std::set<int>{0, 1, 2, 3})) << "０ shows before the game-over sequence";
  // Each UFO: 16 steps, the first after the countdown; nothing after the third landing.
  EXPECT_EQ(g.steps.size(), 1u + 3 * 16);
  for (const Ufo& u : g.ufos) EXPECT_NE(kSetLetters.at('3').find(u.letter), std::string::npos);
  // The interval after a landing starts once its explosions are over.
  ASSERT_EQ(landedMs.size(), 3u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_GE(g.ufos[k + 1].seenMs - landedMs[k], 1010) << "after landing " << k + 1;
    EXPECT_LE(g.ufos[k + 1].seenMs - landedMs[k], 1035) << "after landing " << k + 1;
  }
}

TEST(WholeGames, TheFlamesFlickerOnlyOnceTheIntervalIs60MsOld) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "1";
  p.watchEveryStatement = true;
  p.onUfo = ShootAtRow(6);  // intervals without a shot in them
  float frame = 1;
  int flips = 0, early = 0, atSixty = 0;
  p.watch = [&](ScriptedPlayer&, HeadlessHost&, Game& g) {
    if (gGame.rocketFrame == frame) return;
    frame = gGame.rocketFrame;
    // An explosion shows the first frame at once; every other change is the flicker.
    if (gGame.hitFlag == 1 || gGame.ufoRow == 19 || g.steps.empty()) return;
    ++flips;
    const int32_t elapsed = MillisBetween(gGame.stepStartMillis, gGame.nowMillis);
    if (elapsed < 60) ++early;
    if (elapsed < 70) ++atSixty;
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  EXPECT_TRUE(p.games[0].perfectLine);
  EXPECT_GT(flips, 100);
  EXPECT_EQ(early, 0) << "the flames stand still in the first 60 ms of an interval";
  EXPECT_GT(atSixty, 10) << "and start to flicker right after";
}

TEST(WholeGames, TheStepIntervalShrinksWithTheUfosLeft) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "2";
  p.onUfo = ShootAtRow(6);
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  const Game& g = p.games[0];
  ASSERT_TRUE(g.passScreen);
  EXPECT_TRUE(g.perfectLine);
  ASSERT_GE(g.steps.size(), 3u);
  ASSERT_FALSE(g.ufos.empty());
  EXPECT_GE(g.ufos[0].seenMs - g.steps[0].seenMs, 1000) << "no UFO during the first interval";
  // The first UFO comes at least 1010 ms after the countdown.
  const int32_t first = MillisBetween(g.steps[0].startMillis, g.steps[1].startMillis);
  EXPECT_GE(first, 1010);
  EXPECT_LE(first, 1035);
  const std::set<int> exact = CheckStepIntervals(g);
  for (int left : {30, 25, 20, 15, 12, 11, 5, 1}) EXPECT_EQ(exact.count(left), 1u) << left << " left";
  std::printf("step intervals seen exactly for %zu values of UFOs left\n", exact.size());
}

TEST(WholeGames, ChallengeModeMixesTheRowsAndNeverFliesAtTheCentre) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "444";
  p.onUfo = ShootAtRow(14);  // long flights: many rows per UFO watched
  ASSERT_EQ(Play(host, p), 0);
  EXPECT_FALSE(p.timedOut);
  ASSERT_EQ(p.games.size(), 3u);
  std::map<int, int> perSet;
  int ufos = 0;
  for (const Game& g : p.games) {
    EXPECT_TRUE(g.passScreen);
    for (const Ufo& u : g.ufos) {
      ++perSet[u.letterSet];
      ++ufos;
    }
    EXPECT_FALSE(g.ufoXs.empty());
    for (int x : g.ufoXs) EXPECT_EQ(kLaneXs.count(x), 1u) << "a UFO flew at x " << x;
    EXPECT_EQ(g.ufoXs.count(320), 0u);
  }
  ExpectNoUfoRepeatsItsPredecessorsPosition(p.games);
  ASSERT_GE(ufos, 90);
  EXPECT_GT(perSet[1], 0);
  EXPECT_GT(perSet[3], 0);
  const double upper = static_cast<double>(perSet[2]) / ufos;
  EXPECT_GT(upper, 0.3);
  EXPECT_LT(upper, 0.7);
  std::printf("challenge: %d UFOs, %d from the upper row\n", ufos, perSet[2]);
}

TEST(WholeGames, LettersFlyAboveTheirFingersLanes) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "112222";  // P is an end position of its row, so it comes less often
  ASSERT_EQ(Play(host, p), 0);
  std::map<std::string, std::set<int>> xs;
  for (const Game& g : p.games)
    for (const Ufo& u : g.ufos) xs[u.letter].insert(u.x);
  ASSERT_EQ(xs.count("G"), 1u);
  ASSERT_EQ(xs.count("H"), 1u);
  ASSERT_EQ(xs.count("P"), 1u);
  EXPECT_EQ(xs["G"], std::set<int>{256});
  EXPECT_EQ(xs["H"], std::set<int>{384});
  EXPECT_EQ(xs["P"], std::set<int>{576});
}

TEST(WholeGames, KeysAroundTheCountdownAndTheShots) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "1";
  bool countdownKeysTyped = false;
  bool emptyLaneKeyTyped = false;
  int beepsAtFirstUfo = -1;
  float missesAtFirstUfo = -1;
  p.watch = [&](ScriptedPlayer& pl, HeadlessHost& h, Game& g) {
    // During the prompt and the 3, 2, 1 of the countdown.
    if (!countdownKeysTyped && player::CellsHold(27, 8, SJ("ホームポジションに指を置いて！"))) {
      countdownKeysTyped = true;
      pl.Type(h, 200, "j");
      pl.Type(h, 1500, "K");
      pl.Type(h, 2600, "q");
    }
    // Right after the countdown, before the first UFO: a letter with no UFO on its way.
    if (!emptyLaneKeyTyped && g.steps.size() == 1) {
      emptyLaneKeyTyped = true;
      pl.Type(h, 300, "f");
    }
    if (beepsAtFirstUfo < 0 && gGame.ufoRow >= 4) {
      beepsAtFirstUfo = h.beepCount - g.beepsAtCountdownEnd;
      missesAtFirstUfo = gGame.missCount;
    }
  };
  p.onUfo = [](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (u.stage != 0) return;
    u.stage = 1;
    const std::string target = ScriptedPlayer::Target();
    const std::string lower(1, static_cast<char>(target[0] + 32));
    switch (u.number) {
      case 2:  // two keys during the hit's beam and explosion: lost
        pl.Type(h, 40, target);
        pl.Type(h, 90, "Q" == target ? "W" : "Q");
        pl.Type(h, 160, "Z" == target ? "X" : "Z");
        break;
      case 4:  // a second miss during the first miss's beam: judged afterwards
        pl.Type(h, 40, ScriptedPlayer::WrongLetter());
        pl.Type(h, 80, ScriptedPlayer::WrongLetter());
        pl.Type(h, 700, target);
        break;
      case 6:  // keys that are not letters do nothing
        pl.Type(h, 40, "5 \x1b\r.");
        h.KeyAt(h.NowMillis() + 60, host::NamedKey::Left);
        h.KeyAt(h.NowMillis() + 60, host::NamedKey::F1);
        pl.Type(h, 400, lower);
        break;
      default:
        pl.Type(h, pl.reactionMs, target);
    }
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  const Game& g = p.games[0];
  EXPECT_TRUE(countdownKeysTyped);
  EXPECT_EQ(beepsAtFirstUfo, 1) << "countdown keys dropped; the letter after it fired one beam";
  EXPECT_EQ(missesAtFirstUfo, 0) << "a letter with no UFO on its way is no input miss";
  ASSERT_GE(g.ufos.size(), 7u);
  // Beeps during each UFO's life: a hit is a beam and an explosion.
  const auto beepsDuring = [&](size_t n) { return g.ufos[n].beepsAtSight - g.ufos[n - 1].beepsAtSight; };
  EXPECT_EQ(beepsDuring(2), 2) << "UFO 2: the keys typed during the hit made no beam";
  EXPECT_EQ(beepsDuring(4), 4) << "UFO 4: two misses, each its own beam, then the hit";
  EXPECT_EQ(beepsDuring(6), 2) << "UFO 6: digits, Space, Esc, Enter and cursor keys fire nothing";
  EXPECT_EQ(g.ufos[4].ufosLeft, g.ufos[3].ufosLeft - 1) << "UFO 4 was shot down after the misses";
  EXPECT_EQ(g.ufos[6].ufosLeft, g.ufos[5].ufosLeft - 1) << "the lower-case letter hit UFO 6";
  EXPECT_TRUE(g.passScreen);
  EXPECT_FALSE(g.perfectLine);
  EXPECT_EQ(g.missCount, 2);
  EXPECT_EQ(g.rocketsLeft, 3);
}

TEST(WholeGames, AGameAcrossMidnightNeitherStallsNorJumps) {
  HeadlessHost host;
  host.startOfDayMillis = 86400000 - 12000;
  ScriptedPlayer p;
  p.modes = "1";
  p.onUfo = ShootAtRow(5);
  p.virtualLimitMs = 10 * 60 * 1000;
  ASSERT_EQ(Play(host, p), 0);
  EXPECT_FALSE(p.timedOut) << "the game stalled";
  ASSERT_EQ(p.games.size(), 1u);
  const Game& g = p.games[0];
  EXPECT_TRUE(g.passScreen);
  EXPECT_TRUE(g.perfectLine);
  bool wrapped = false;
  for (size_t i = 1; i < g.steps.size(); ++i) wrapped |= g.steps[i].startMillis < g.steps[i - 1].startMillis;
  EXPECT_TRUE(wrapped) << "midnight did not fall inside the game";
  ASSERT_GE(g.steps.size(), 3u);
  EXPECT_GE(MillisBetween(g.steps[0].startMillis, g.steps[1].startMillis), 1010);
  CheckStepIntervals(g);
}

// The local clock set back an hour (daylight saving ending, a manual change)
// while the game waits, for a flame frame or for the step itself: the next
// step comes within its interval, as on an unmoved clock, and the game goes
// on to its end with no stall anywhere.
TEST(WholeGames, ALocalClockSetBackAnHourDuringAWaitNeitherStallsNorJumps) {
  const struct { const char* what; int64_t intoIntervalMs; } cases[] = {
      {"during a flame frame's wait", 500},
      {"during the step's own wait", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    ScriptedPlayer p;
    p.modes = "3";
    p.onUfo = player::NeverShoot;  // nothing stretches an interval
    p.virtualLimitMs = 10 * 60 * 1000;
    constexpr size_t kStepBefore = 3;
    int64_t setBackAtMs = -1;
    p.watch = [&](ScriptedPlayer&, HeadlessHost& h, Game& g) {
      if (setBackAtMs < 0 && g.steps.size() == kStepBefore) {
        setBackAtMs = g.steps.back().seenMs + c.intoIntervalMs;
        h.StepLocalClockAt(setBackAtMs, -3600 * 1000);
      }
    };
    ASSERT_EQ(Play(host, p), 0);
    EXPECT_FALSE(p.timedOut) << "the game stalled";
    ASSERT_EQ(p.games.size(), 1u);
    const Game& g = p.games[0];
    ASSERT_GT(g.steps.size(), kStepBefore + 2);
    const player::Step& before = g.steps[kStepBefore - 1];
    const player::Step& next = g.steps[kStepBefore];
    EXPECT_LT(before.seenMs, setBackAtMs);
    EXPECT_GT(next.seenMs, setBackAtMs) << "the clock was set back after the step, not before it";
    EXPECT_LE(next.seenMs - before.seenMs, StepMillis(before.ufosLeft) + 25)
        << "the next step came later than one interval";
    EXPECT_LT(MillisBetween(next.startMillis, before.startMillis), 3600 * 1000 + 2000)
        << "the step did not start from the clock as set back";
    // Every interval, the one set back included, is less than two seconds of real time.
    for (size_t i = 1; i < g.steps.size(); ++i)
      EXPECT_LT(g.steps[i].seenMs - g.steps[i - 1].seenMs, 2000) << "step " << i;
    // The intervals after it are whole ones again, on the clock as it now reads.
    const player::Step& after = g.steps[kStepBefore + 1];
    EXPECT_GE(MillisBetween(next.startMillis, after.startMillis), StepMillis(next.ufosLeft));
    EXPECT_LE(MillisBetween(next.startMillis, after.startMillis), StepMillis(next.ufosLeft) + 25);
  }
}

// A game nobody plays: the loop waits for each flame frame (15 a second
// once an interval is 60 ms old) and for each step, and at no other time.
TEST(WholeGames, WithNoKeysTheLoopWaitsOncePerFlameFrameAndOncePerStep) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "3";
  p.onUfo = player::NeverShoot;
  std::vector<std::pair<int32_t, int>> intervals;  // (stepStartMillis, waits when it began)
  p.watch = [&](ScriptedPlayer&, HeadlessHost& h, Game& g) {
    if (g.steps.empty() || gGame.rocketsLeft <= 0) return;
    if (intervals.empty() || intervals.back().first != gGame.stepStartMillis)
      intervals.emplace_back(gGame.stepStartMillis, h.waitCount);
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  ASSERT_GE(intervals.size(), 40u);
  // Every whole interval (1010 ms, 30 UFOs left all along): 15 flame frames
  // from 60 ms on, and the step. About 15.8 waits a second.
  for (size_t i = 1; i + 1 < intervals.size(); ++i)
    EXPECT_EQ(intervals[i + 1].second - intervals[i].second, 16) << "interval " << i;
  const double seconds = MillisBetween(intervals[1].first, intervals.back().first) / 1000.0;
  std::printf("no keys: %.1f waits a second over %.0f s\n",
              (intervals.back().second - intervals[1].second) / seconds, seconds);
}

// A key typed while the loop waits is judged at once: its beam is shown at
// the key's own moment, not at the next flame frame or step.
TEST(WholeGames, AKeyTypedDuringAWaitIsJudgedAtOnce) {
  HeadlessHost host;
  host.logPresents = true;
  ScriptedPlayer p;
  p.modes = "1";
  std::vector<int64_t> keyMicros;
  std::vector<int64_t> beamMicros;
  p.onUfo = [&](ScriptedPlayer&, HeadlessHost& h, Ufo& u) {
    if (u.stage != 0) return;
    u.stage = 1;
    // Between two flame frames: 30 ms after the UFO was seen, plus a few
    // microseconds that no wait of the game would end on.
    const int64_t at = h.NowMicros() + 30000 + 7 * u.number;
    h.AtMicros(at, host::Event::Char(static_cast<uint8_t>(ScriptedPlayer::Target()[0])));
    keyMicros.push_back(at);
  };
  host.onPresent = [&](const uint32_t* pixels) {
    if (keyMicros.size() > beamMicros.size() && gGame.keyLane >= 1) {
      const int x = static_cast<int>(gGame.laneX[static_cast<size_t>(gGame.keyLane)]) + 9;
      if (pixels[339 * host::kWidth + x] == GraphicsColour(5)) beamMicros.push_back(host.NowMicros());
    }
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  EXPECT_TRUE(p.games[0].perfectLine);
  ASSERT_EQ(beamMicros.size(), keyMicros.size());
  for (size_t i = 0; i < keyMicros.size(); ++i) {
    EXPECT_GE(beamMicros[i], keyMicros[i]);
    EXPECT_LT(beamMicros[i] - keyMicros[i], 200) << "UFO " << i + 1 << ": the beam came at the next wake instead";
  }
}

// One perfect game, title to closing screen; it prints what it cost (the
// goal is measured in bench/bench_hot_paths.cpp). valgrind runs this one.
TEST(WholeGames, OneScriptedGameFromTitleToClosingScreen) {
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "1";
  const std::clock_t start = std::clock();
  const int code = Play(host, p);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  ASSERT_EQ(code, 0);
  ASSERT_EQ(p.games.size(), 1u);
  EXPECT_EQ(p.games[0].ufos.size(), 30u);
  EXPECT_TRUE(p.games[0].perfectLine);
  std::printf("CPU time of one 30-UFO game (title to closing screen, %.1f s virtual): %.3f s\n",
              host.NowMillis() / 1000.0, seconds);
  ::testing::Test::RecordProperty("cpu_seconds", std::to_string(seconds));
  EXPECT_EQ(p.titleScreens, 2);
  EXPECT_TRUE(p.closingScreen);
}

}  // namespace
