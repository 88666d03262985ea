// A thousand games in one program run, through the real main sequence, played
// by a randomised player: random letters and other keys, random pauses, random
// modes. Every game must end and give the title screen back, no counter may
// leave its range, and the memory in use must stay flat from the tenth game on.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/lifecycle.h"
#include "shell/game.h"
#include "tests/support/harness.h"
#include "tests/support/player.h"
#include "text/sjis.h"

namespace {

using player::CellsHold;

// AddressSanitizer makes a game about eight times as dear, keeps freed memory
// in quarantine and answers mallinfo2 with nothing: under it the soak is
// shorter, so that it still fits the test's time limit, and the memory figures
// are only printed (its leak check at exit covers what a leak would be).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

constexpr int kGames = kUnderAsan ? 150 : 1000;
constexpr int kEarlyGame = 10;  // memory is compared from here on
constexpr uint32_t kSeed = 20020105;

// The host the soak runs on: the frames are only counted. Copying every
// presented frame costs three quarters of the run and is not what is tested.
class SoakHost : public HeadlessHost {
 public:
  void Present(const uint32_t*, std::span<const host::Rect>) override { ++presentCount; }
};

struct Memory {
  long residentBytes = 0;
  size_t heapBytes = 0;  // allocated and in use, small blocks and mapped ones
};

Memory MeasureMemory() {
  Memory m;
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  m.residentBytes = resident * sysconf(_SC_PAGESIZE);
  const struct mallinfo2 mi = mallinfo2();
  m.heapBytes = mi.uordblks + mi.hblkhd;
  return m;
}

bool Whole(float v) { return std::floor(v) == v; }

// Keys that neither choose a mode, nor leave the title screen, nor break:
// they may arrive on any screen without changing where the run goes.
const std::vector<std::string> kHarmlessKeys = {"0", "5", "6", "7", "8", "9", " ", "\r", ".", ",",
                                                "-", "/", "@", "[", "\t", "\x7f"};
const std::vector<host::NamedKey> kHarmlessNamedKeys = {
    host::NamedKey::Left, host::NamedKey::Up, host::NamedKey::Home, host::NamedKey::Delete,
    host::NamedKey::F1, host::NamedKey::F12, host::NamedKey::PageDown};

enum class Outcome { Pass, Landings, Misses };

class RandomPlayer {
 public:
  explicit RandomPlayer(uint32_t seed) : rng_(seed) {}

  // What the run came to.
  int titleScreens = 0;
  float previousRow_ = 3;
  int gamesStarted = 0;
  int gamesEnded = 0;
  int passes = 0, perfect = 0, lostByLandings = 0, lostByMisses = 0;
  std::set<char> modesPlayed;
  bool closingScreen = false;
  bool stalled = false;
  int64_t longestGameMs = 0;
  int keysTyped = 0;
  Memory afterEarly, afterLast;
  std::vector<std::string> violations;  // the first few, with the game they happened in
  int violationCount = 0;

  void Attach(HeadlessHost& host) {
    host.onPoll = [this](HeadlessHost& h) { Poll(h); };
  }

 private:
  enum class Phase { BeforeTitle, Title, Game, Leaving };

  struct Profile {
    double pMiss;       // a wrong letter before the right one
    double pLetItLand;  // no shot at all
    double pJunk;       // keys that are not letters
    double pLower;      // the letter in lower case
    int maxReactionMs;  // the pause before the shot
  };

  void Violation(const std::string& what) {
    ++violationCount;
    if (violations.size() < 20) violations.push_back("game " + std::to_string(gamesStarted) + ": " + what);
  }

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  // A random pause: mostly short, now and then a long one.
  int Pause(int usualMaxMs) { return Chance(0.03) ? Uniform(1000, 4000) : Uniform(0, usualMaxMs); }

  void Type(HeadlessHost& host, int64_t atMs, const std::string& keys) {
    host.TypeAt(atMs, keys);
    keysTyped += static_cast<int>(keys.size());
  }

  void TypeJunk(HeadlessHost& host, int64_t atMs) {
    if (Chance(0.3)) {
      host.KeyAt(atMs, kHarmlessNamedKeys[static_cast<size_t>(Uniform(0, static_cast<int>(kHarmlessNamedKeys.size()) - 1))]);
      ++keysTyped;
    } else {
      Type(host, atMs, kHarmlessKeys[static_cast<size_t>(Uniform(0, static_cast<int>(kHarmlessKeys.size()) - 1))]);
    }
  }

  std::string RandomLetter(bool lower) {
    std::string k(1, static_cast<char>('A' + Uniform(0, 25)));
    if (lower) k[0] = static_cast<char>(k[0] + 32);
    return k;
  }

  void Poll(HeadlessHost& host) {
    CheckCounters();
    const bool title = CellsHold(28, 1, SJ("ブラインドタッチ練習ソフト"));
    const int64_t now = host.NowMillis();
    switch (phase_) {
      case Phase::BeforeTitle:
        if (title) OnTitle(host);
        break;
      case Phase::Title:
        if (!title) {
          phase_ = Phase::Game;
          ++gamesStarted;
          gameStartMs_ = now;
          passScreenSeen_ = false;
          lastUfo_ = {-1, -1, -1, -1};
          NewProfile();
          // Now and then keys during the countdown: they are dropped.
          if (Chance(0.3)) Type(host, now + Uniform(0, 4000), RandomLetter(Chance(0.5)));
        }
        break;
      case Phase::Game:
        if (title) {
          OnGameEnded(host);
          OnTitle(host);
        } else {
          InGame(host);
        }
        break;
      case Phase::Leaving:
        if (CellsHold(28, 12, SJ("タイプセイバーを終了しました。"))) closingScreen = true;
        break;
    }
  }

  void CheckCounters() {
    if (gamesStarted == 0) return;
    const GameState& g = gGame;
    if (!(g.ufosLeft >= 0 && g.ufosLeft <= 30 && Whole(g.ufosLeft)))
      Violation("ufosLeft " + std::to_string(g.ufosLeft));
    if (!(g.rocketsLeft >= 0 && g.rocketsLeft <= 3 && Whole(g.rocketsLeft)))
      Violation("rocketsLeft " + std::to_string(g.rocketsLeft));
    if (!(g.missCount >= 0 && g.missCount <= 5 && Whole(g.missCount)))
      Violation("missCount " + std::to_string(g.missCount));
    if (!(g.ufoRow >= 3 && g.ufoRow <= 19 && Whole(g.ufoRow))) Violation("ufoRow " + std::to_string(g.ufoRow));
    if (!(g.letterSet >= 0 && g.letterSet <= 3 && Whole(g.letterSet)))
      Violation("letterSet " + std::to_string(g.letterSet));
    if (!(g.letterIndex >= 0 && g.letterIndex <= 10 && Whole(g.letterIndex)))
      Violation("letterIndex " + std::to_string(g.letterIndex));
    // A new UFO's letter is a real one of its set, above its lane. Looked at
    // when the UFO appears: between games the state still holds the last
    // game's UFO, whose set the title menu may already have changed.
    const bool appeared = previousRow_ == 3 && g.ufoRow == 4;
    previousRow_ = g.ufoRow;
    if (appeared) {
      const int set = static_cast<int>(g.letterSet);
      if (set < 1 || g.letterIndex < 1 || g.letterIndex > g.setSize[static_cast<size_t>(set)]) {
        Violation("UFO with letter " + std::to_string(g.letterIndex) + " of set " + std::to_string(set));
      } else {
        const Text& letter = g.letters[static_cast<size_t>(set)][static_cast<size_t>(g.letterIndex)];
        const int lane = LaneOf(letter);
        if (lane == 0 || g.ufoColumn * g.cellWidth != g.laneX[static_cast<size_t>(lane)])
          Violation("UFO " + letter + " at column " + std::to_string(g.ufoColumn));
      }
    }
  }

  void NewProfile() {
    // Games lost by landings are the long ones; they are the rarer kind here.
    const int pick = Uniform(0, 19);
    if (pick < 8) profile_ = {0.01, 0.0, 0.05, 0.3, 200};        // sharp: mostly perfect passes
    else if (pick < 13) profile_ = {0.35, 0.02, 0.2, 0.5, 400};  // sloppy: misses
    else if (pick < 16) profile_ = {0.03, 0.12, 0.1, 0.5, 2500}; // slow: landings
    else profile_ = {0.1, 0.03, 0.3, 0.5, 700};                  // a bit of everything
  }

  void OnTitle(HeadlessHost& host) {
    ++titleScreens;
    // The host's own record of beeps would grow with every game; it is not the program's.
    host.beepTimesMs.clear();
    host.beepTimesMs.shrink_to_fit();
    if (gamesEnded == kEarlyGame) afterEarly = MeasureMemory();
    if (gamesEnded == kGames) afterLast = MeasureMemory();
    int64_t at = host.NowMillis();
    while (Chance(0.3)) {
      at += Pause(300);
      TypeJunk(host, at);
      if (Chance(0.3)) Type(host, at, RandomLetter(Chance(0.5)));
    }
    at += Pause(600);
    if (gamesEnded < kGames) {
      const char mode = static_cast<char>('1' + Uniform(0, 3));
      modesPlayed.insert(mode);
      Type(host, at, std::string(1, mode));
      phase_ = Phase::Title;
    } else {
      Type(host, at, "\x1b");
      phase_ = Phase::Leaving;
    }
  }

  void OnGameEnded(HeadlessHost& host) {
    ++gamesEnded;
    const GameState& g = gGame;
    const int64_t lasted = host.NowMillis() - gameStartMs_;
    longestGameMs = std::max(longestGameMs, lasted);
    // Exactly the ending that the counters call for.
    if (g.rocketsLeft <= 0) {
      ++lostByLandings;
      if (passScreenSeen_) Violation("pass screen in a game lost by landings");
    } else if (g.missCount >= 5) {
      ++lostByMisses;
      if (passScreenSeen_) Violation("pass screen in a game lost by misses");
    } else if (g.ufosLeft <= 0) {
      ++passes;
      if (!passScreenSeen_) Violation("a pass without the pass screen");
      if (g.missCount == 0 && g.rocketsLeft == 3) ++perfect;
    } else {
      Violation("game ended with " + std::to_string(g.ufosLeft) + " UFOs, " + std::to_string(g.rocketsLeft) +
                " rockets, " + std::to_string(g.missCount) + " misses left");
    }
  }

  void InGame(HeadlessHost& host) {
    const GameState& g = gGame;
    const int64_t now = host.NowMillis();
    // A game that goes on for far longer than any can has stalled.
    if (!stalled && now - gameStartMs_ > 20 * 60 * 1000) {
      stalled = true;
      Violation("the game did not end in 20 minutes");
      host.CloseAt(now);
      return;
    }
    if (!passScreenSeen_ && CellsHold(28, 14, SJ(" スペースキーを押して下さい！"))) {
      passScreenSeen_ = true;
      int64_t at = now;
      while (Chance(0.4)) {
        at += Pause(400);
        if (Chance(0.5)) Type(host, at, RandomLetter(Chance(0.5)));
        else Type(host, at, "\r");
      }
      Type(host, at + Pause(1500), " ");
      return;
    }
    const bool over = g.ufosLeft <= 0 || g.rocketsLeft <= 0 || g.missCount >= 5;
    if (over || g.hitFlag != 0 || g.ufoRow < 4 || g.ufoRow > 18) return;
    // Every UFO ends in a hit or a landing, which changes one of the two
    // counts: with its letter they name the UFO on its way.
    const std::array<float, 4> ufo = {g.ufosLeft, g.rocketsLeft, g.letterSet, g.letterIndex};
    if (ufo == lastUfo_) return;
    lastUfo_ = ufo;
    int64_t at = now;
    if (Chance(profile_.pJunk)) {
      at += Pause(150);
      TypeJunk(host, at);
    }
    if (Chance(profile_.pMiss)) {
      at += Pause(200);
      Type(host, at, ScriptedPlayerWrongLetter(Chance(profile_.pLower)));
    }
    if (Chance(profile_.pLetItLand)) return;
    at += Uniform(20, profile_.maxReactionMs);
    std::string key = player::ScriptedPlayer::Target();
    if (Chance(profile_.pLower)) key[0] = static_cast<char>(key[0] + 32);
    Type(host, at, key);
  }

  static std::string ScriptedPlayerWrongLetter(bool lower) {
    std::string k = player::ScriptedPlayer::WrongLetter();
    if (lower) k[0] = static_cast<char>(k[0] + 32);
    return k;
  }

  std::mt19937 rng_;
  Phase phase_ = Phase::BeforeTitle;
  Profile profile_{};
  int64_t gameStartMs_ = 0;
  bool passScreenSeen_ = false;
  std::array<float, 4> lastUfo_{};
};

TEST(Soak, RandomGamesEndReturnToTheTitleAndKeepMemoryFlat) {
  SoakHost host;
  RandomPlayer p(kSeed);
  p.Attach(host);
  gGame = GameState{};
  const auto wallStart = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  const int code = RunHeadless(host, MainSequence);
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  host.onPoll = nullptr;

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(p.stalled);
  EXPECT_EQ(p.gamesStarted, kGames);
  EXPECT_EQ(p.gamesEnded, kGames);
  EXPECT_EQ(p.titleScreens, kGames + 1) << "the title screen after every game";
  EXPECT_TRUE(p.closingScreen);
  EXPECT_EQ(p.violationCount, 0);
  for (const std::string& v : p.violations) ADD_FAILURE() << v;

  // The player really was random: every mode, every ending.
  EXPECT_EQ(p.modesPlayed, (std::set<char>{'1', '2', '3', '4'}));
  EXPECT_GT(p.passes, kGames / 10);
  EXPECT_GT(p.perfect, 0);
  EXPECT_GT(p.lostByLandings, kGames / 20);
  EXPECT_GT(p.lostByMisses, kGames / 20);

  // Memory, measured: what the process holds after game 10 and after game 1000.
  ASSERT_GT(p.afterEarly.residentBytes, 0);
  ASSERT_GT(p.afterLast.residentBytes, 0);
  const long residentGrowth = p.afterLast.residentBytes - p.afterEarly.residentBytes;
  const long heapGrowth = static_cast<long>(p.afterLast.heapBytes) - static_cast<long>(p.afterEarly.heapBytes);
  std::printf("soak: %d games (%d passes, %d perfect, %d lost by landings, %d by misses), %d keys typed\n",
              p.gamesEnded, p.passes, p.perfect, p.lostByLandings, p.lostByMisses, p.keysTyped);
  std::printf("soak: %.1f h of virtual time, longest game %.1f s; %.2f s wall, %.2f s CPU\n",
              host.NowMillis() / 3600000.0, p.longestGameMs / 1000.0, wallSeconds, cpuSeconds);
  std::printf("soak: resident %ld KiB after game %d, %ld KiB after game %d (%+ld KiB)\n",
              p.afterEarly.residentBytes / 1024, kEarlyGame, p.afterLast.residentBytes / 1024, kGames,
              residentGrowth / 1024);
  std::printf("soak: heap in use %zu B after game %d, %zu B after game %d (%+ld B)\n", p.afterEarly.heapBytes,
              kEarlyGame, p.afterLast.heapBytes, kGames, heapGrowth);
  ::testing::Test::RecordProperty("wall_seconds", std::to_string(wallSeconds));
  ::testing::Test::RecordProperty("resident_growth_bytes", std::to_string(residentGrowth));
  ::testing::Test::RecordProperty("heap_growth_bytes", std::to_string(heapGrowth));
  if (!kUnderAsan) {
    EXPECT_LT(residentGrowth, 1 << 20);
    EXPECT_LT(heapGrowth, 16 << 10);
  }
}

}  // namespace
