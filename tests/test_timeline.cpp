// The visible timeline of whole scripted games: every present of the headless
// host with its virtual time, its changed rectangle and what it showed, held
// against the times, places and colours the game is meant to keep. One test a
// screen, each driven by a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/text.h"
#include "shell/game.h"
#include "tests/support/harness.h"
#include "tests/support/player.h"

namespace {

using player::ScriptedPlayer;
using player::Ufo;

constexpr int64_t kMs = 1000;  // virtual microseconds
constexpr int kW = host::kWidth;
constexpr int kH = host::kHeight;

// ---------------------------------------------------------------------------
// What the window shows

uint32_t G(int n) { return GraphicsColour(n); }
uint32_t Px(const HeadlessHost& h, int x, int y) { return h.lastFrame[static_cast<size_t>(y * kW + x)]; }
bool IsBlack(uint32_t p) { return p == G(0); }

// The rocket x of each lane, by the letters its finger types.
int LaneX(const std::string& letter) {
  static const std::pair<std::string_view, int> kLanes[] = {
      {"AQZ", 64}, {"SWX", 128}, {"DEC", 192}, {"FGRTVB", 256}, {"HJYUNM", 384}, {"KI", 448}, {"LO", 512}, {"P", 576},
  };
  for (const auto& [letters, x] : kLanes)
    if (letter.size() == 1 && letters.find(letter[0]) != std::string_view::npos) return x;
  return -1;
}
constexpr std::array<int, 8> kLaneXs = {64, 128, 192, 256, 384, 448, 512, 576};

// Cells as the window shows them: the text (trailing blanks dropped), a
// slash, and the text colours their pixels show ("?" for a pixel in none).
std::string Line(const HeadlessHost& h, int column, int row, int cells) {
  std::string s = TextCells(column, row, cells);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::set<int> colours;
  bool stray = false;
  for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y) {
    for (int x = column * kCellWidth; x < (column + cells) * kCellWidth && x < kW; ++x) {
      const uint32_t p = Px(h, x, y);
      if (IsBlack(p)) continue;
      int n = 1;
      while (n < 8 && TextColour(n) != p) ++n;
      if (n < 8)
        colours.insert(n);
      else
        stray = true;
    }
  }
  s += "/";
  for (int n : colours) s += std::to_string(n);
  if (stray) s += "?";
  return s;
}

// The rows holding any pixel that is not black.
std::set<int> InkedRows(const HeadlessHost& h) {
  std::set<int> rows;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!IsBlack(Px(h, x, y))) {
        rows.insert(y / kCellHeight);
        break;
      }
  return rows;
}

// The smallest rectangle holding both.
host::Rect Union(host::Rect a, host::Rect b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The box of a whole-window image's pixels that are not black.
host::Rect InkBox(const std::vector<uint32_t>& window) {
  host::Rect box{};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!IsBlack(window[static_cast<size_t>(y * kW + x)])) box = Union(box, host::Rect{x, y, 1, 1});
  return box;
}

bool WholeWindowIs(const HeadlessHost& h, uint32_t colour) {
  for (uint32_t p : h.lastFrame)
    if (p != colour) return false;
  return true;
}

std::string FullWidth(const std::string& ascii) { return SjisToUtf8(ToFullWidth(ascii)); }
std::string FullWidthCount(float n) { return SjisToUtf8(ToFullWidth(NumberToText(n))); }

// The status panel's three lines as shown, with the cells around them up to
// the get-ready header (row 0, columns 25 to 56) and mode line (row 1, from
// column 28, 23 cells at most).
std::string Panel(const HeadlessHost& h) {
  return Line(h, 0, 0, 25) + " | " + Line(h, 57, 0, 23) + " | " + Line(h, 52, 1, 28);
}
std::string PanelOf(float ufos, float rockets, float misses) {
  return "ＵＦＯ" + FullWidthCount(ufos) + "/6 | " + std::string(5, ' ') + "ロケット残数" + FullWidthCount(rockets) +
         "/5 | " + std::string(10, ' ') + "入力ミスの数" + FullWidthCount(misses) + "/6";
}

// The game's pictures as its blocks draw them, and the large game-over text
// as the text service draws it, each on black.
struct Pictures {
  std::array<std::vector<uint32_t>, 4> ufo;  // by letter set, 1 to 3
  std::vector<uint32_t> rocketA, rocketB;
  std::vector<uint32_t> gameOver;  // the whole window
  std::vector<uint32_t> title;     // the whole window: the title screen's large title
};

const Pictures& Drawn() {
  static const Pictures pictures = [] {
    Pictures p;
    HeadlessHost host;
    RunHeadless(host, [&] {
      gGame = GameState{};
      InitTables();
      MakePictures();
      const auto put = [](const BlockArray& block, int w, int h) {
        ClearScreen(0, 0);
        PutBlock(0, 0, w - 1, h - 1, block, 0);
        std::vector<uint32_t> out;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) out.push_back(ScreenPixel(x, y));
        return out;
      };
      p.ufo[1] = put(gGame.ufoPic1, 33, 33);
      p.ufo[2] = put(gGame.ufoPic2, 33, 33);
      p.ufo[3] = put(gGame.ufoPic3, 33, 33);
      p.rocketA = put(gGame.rocketPicA, 33, 49);
      p.rocketB = put(gGame.rocketPicB, 33, 49);
      ClearScreen(0, 0);
      DrawSymbolText(140, 160, SJ("ゲームオーバー"), 3, 3, 13, 0);
      p.gameOver = gScreen.surface.screen;
      ClearScreen(0, 0);
      DrawSymbolText(124, 40, SJ("★　　　　　　　　   　　★"), 2, 2, 5, 0);
      DrawSymbolText(180, 40, SJ("タ イ プ セ イ バ ー"), 2, 2, 13, 0);
      p.title = gScreen.surface.screen;
    });
    gGame = GameState{};
    return p;
  }();
  return pictures;
}

// The window shows `picture` (w wide) with its corner at (x, y).
bool Shows(const HeadlessHost& h, const std::vector<uint32_t>& picture, int x, int y, int w) {
  const int rows = static_cast<int>(picture.size()) / w;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < w; ++i)
      if (Px(h, x + i, y + j) != picture[static_cast<size_t>(j * w + i)]) return false;
  return true;
}

// The UFO of letter set `set` on `row` above the lane at `laneX`, its letter
// printed in white over it: its two cells may show white instead.
bool UfoShown(const HeadlessHost& h, int set, int laneX, int row) {
  const std::vector<uint32_t>& picture = Drawn().ufo[static_cast<size_t>(set)];
  const int left = laneX - 8, top = row * kCellHeight - 10;
  for (int j = 0; j < 33; ++j) {
    for (int i = 0; i < 33; ++i) {
      const int x = left + i, y = top + j;
      const uint32_t p = Px(h, x, y);
      if (p == picture[static_cast<size_t>(j * 33 + i)]) continue;
      const bool inLetter = x >= laneX && x < laneX + 16 && y >= row * kCellHeight && y < (row + 1) * kCellHeight;
      if (!inLetter || p != TextColour(7)) return false;
    }
  }
  return true;
}

// 'A' or 'B' when all eight rockets show that frame, '?' otherwise.
char RocketRow(const HeadlessHost& h) {
  const Pictures& pics = Drawn();
  for (const auto& [frame, picture] : {std::pair{'A', &pics.rocketA}, std::pair{'B', &pics.rocketB}}) {
    bool all = true;
    for (int x : kLaneXs) all = all && Shows(h, *picture, x - 8, 340, 33);
    if (all) return frame;
  }
  return '?';
}

// The explosion's rings: ring r passes through the four points r pixels
// from the centre on the axes, in its colour.
uint32_t RingColour(int radius) {
  struct Band {
    int from, to, colour;
  };
  static const Band kBands[] = {{1, 15, 5}, {16, 29, 13}, {30, 36, 15}};
  for (const Band& b : kBands)
    if (radius >= b.from && radius <= b.to) return G(b.colour);
  return 0;
}
bool RingsShown(const HeadlessHost& h, int cx, int cy) {
  for (int r = 1; r <= 36; ++r) {
    const uint32_t c = RingColour(r);
    if (Px(h, cx + r, cy) != c || Px(h, cx - r, cy) != c || Px(h, cx, cy + r) != c || Px(h, cx, cy - r) != c)
      return false;
  }
  return true;
}
// Everything within 36 pixels of the centre black, down to row `lastY`.
bool DiscShown(const HeadlessHost& h, int cx, int cy, int lastY) {
  for (int dy = -36; dy <= 36 && cy + dy <= lastY; ++dy)
    for (int dx = -36; dx <= 36; ++dx)
      if (dx * dx + dy * dy <= 36 * 36 && !IsBlack(Px(h, cx + dx, cy + dy))) return false;
  return true;
}
// The pixels just outside the explosion, 37 pixels from its centre.
std::vector<std::pair<int, int>> Rim(int cx, int cy) {
  std::vector<std::pair<int, int>> rim;
  for (int dy = -38; dy <= 38; ++dy)
    for (int dx = -38; dx <= 38; ++dx) {
      const int d2 = dx * dx + dy * dy;
      if (d2 > 36 * 36 + 36 && d2 <= 37 * 37 + 37) rim.emplace_back(cx + dx, cy + dy);
    }
  return rim;
}

// The top of the beam over the rocket of the lane at `laneX`, or -1: red in
// the three columns laneX+8 to laneX+10 from y 339 up, and not beside them.
int BeamTop(const HeadlessHost& h, int laneX) {
  const uint32_t red = G(5);
  const auto redRow = [&](int y) {
    return Px(h, laneX + 8, y) == red && Px(h, laneX + 9, y) == red && Px(h, laneX + 10, y) == red;
  };
  if (!redRow(339) || Px(h, laneX + 7, 339) == red || Px(h, laneX + 11, 339) == red) return -1;
  int top = 339;
  while (top > 0 && redRow(top - 1)) --top;
  return top;
}

// ---------------------------------------------------------------------------
// Timelines

template <class T>
struct Change {
  int64_t us;
  T value;
};

// What the window showed of one thing, change by change. A value superseded
// within a millisecond is left out: the program was still drawing and showed
// the rest at once, so no player ever saw it.
template <class T>
struct Track {
  std::vector<Change<T>> changes;
  void See(int64_t us, const T& value) {
    if (!changes.empty() && us - changes.back().us < kMs) {
      changes.back().value = value;
      if (changes.size() >= 2 && changes[changes.size() - 2].value == value) changes.pop_back();
    } else if (changes.empty() || !(changes.back().value == value)) {
      changes.push_back({us, value});
    }
  }
  // The value shown at `us` (the first one before anything was seen).
  T At(int64_t us) const {
    T v = changes.empty() ? T{} : changes.front().value;
    for (const Change<T>& c : changes)
      if (c.us <= us) v = c.value;
    return v;
  }
};

// Within a millisecond from `from`: the moment asked for, give or take the
// few microseconds the statements in between take.
::testing::AssertionResult At(int64_t us, int64_t from) {
  if (us >= from && us < from + kMs) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at " << us / 1000.0 << " ms, " << (us - from) / 1000.0 << " ms from the "
                                       << from / 1000.0 << " ms asked for";
}
int64_t MsFloor(int64_t us) { return us / kMs * kMs; }

// Texts compared as the player reads them (gtest would escape the UTF-8).
::testing::AssertionResult Same(const std::string& shown, const std::string& expected) {
  if (shown == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "shows \"" << shown << "\"\n  instead of \"" << expected << "\"";
}

// The step interval by UFOs left, 10 x (5 x max(left - 10, 1) + 1) ms: from
// 1010 ms for the first UFO down to 60 ms for the last eleven.
constexpr std::array<int, 31> kStepMs = {
    0,   60,  60,  60,  60,  60,  60,  60,  60,  60,   60,  // 1-10
    60,  110, 160, 210, 260, 310, 360, 410, 460, 510,       // 11-20
    560, 610, 660, 710, 760, 810, 860, 910, 960, 1010,      // 21-30
};
int StepMs(float ufosLeft) { return kStepMs[static_cast<size_t>(ufosLeft)]; }

// Flame frame k of an interval is due 60 + ceil(k x 200 / 3) ms after it began.
constexpr std::array<int, 16> kFlameDueMs = {60,  127, 194, 260, 327, 394, 460, 527,
                                             594, 660, 727, 794, 860, 927, 994, 1060};

// Runs the program with the player until it ends; returns the exit code.
// `afterPoll` sees the game after each of the player's polls.
int Play(HeadlessHost& host, ScriptedPlayer& p, const std::function<void()>& afterPoll = nullptr) {
  Drawn();
  gGame = GameState{};
  p.Attach(host);
  if (afterPoll) {
    host.onPoll = [playerPoll = host.onPoll, afterPoll](HeadlessHost& h) {
      playerPoll(h);
      afterPoll();
    };
  }
  const int code = RunHeadless(host, MainSequence);
  host.onPoll = nullptr;
  host.onPresent = nullptr;
  return code;
}

// The moment the countdown's "スタート" was erased: the loop starts there.
struct CountdownEnd {
  bool started = false;
  int64_t us = -1;
  void Look(const HeadlessHost& h) {
    const std::string cells = TextCells(38, 10, 8);
    if (cells == "スタート") started = true;
    if (started && us < 0 && cells == std::string(8, ' ')) us = h.NowMicros();
  }
};

// Every UFO step the window showed: the UFO's picture whole on its new row
// above its letter's lane, the letter in its cell; the landing on row 19 as
// its explosion.
struct Step {
  int64_t us;
  int ufo;  // 0-based within the game
  int row;
  float ufosLeft;
  std::string letter;
  bool letterShown = false;    // in its cell, in white
  bool oldPlaceBlank = false;  // the rows above it that the UFO left, black
};

struct StepWatch {
  std::vector<Step> steps;
  float ufosLeft = -1, rocketsLeft = -1;  // every UFO ends in a hit or a landing, which changes one
  void Look(const HeadlessHost& h) {
    const int row = static_cast<int>(gGame.ufoRow);
    if (row < 4) return;
    const bool fresh = steps.empty() || gGame.ufosLeft != ufosLeft || gGame.rocketsLeft != rocketsLeft;
    if (!fresh && steps.back().row == row && h.NowMicros() - steps.back().us < kMs) {
      Judge(h, steps.back());  // the step's drawing was not over at its first present
      return;
    }
    if (!fresh && steps.back().row >= row) return;
    Step s{h.NowMicros(), steps.empty() ? 0 : steps.back().ufo + (fresh ? 1 : 0), row, gGame.ufosLeft,
           ScriptedPlayer::Target()};
    const int x = LaneX(s.letter);
    if (row == 19) {
      if (!RingsShown(h, x + 10, 19 * kCellHeight + 22)) return;
    } else {
      if (!UfoShown(h, static_cast<int>(gGame.letterSet), x, row)) return;
      Judge(h, s);
    }
    ufosLeft = gGame.ufosLeft;
    rocketsLeft = gGame.rocketsLeft;
    steps.push_back(s);
  }
  static void Judge(const HeadlessHost& h, Step& s) {
    if (s.row == 19) return;
    const int x = LaneX(s.letter);
    const std::string cells = Line(h, x / 8, s.row, 2);
    s.letterShown = cells.starts_with(FullWidth(s.letter) + "/") && cells.find('7') != std::string::npos &&
                    CellColour(x / 8, s.row) == 7;
    s.oldPlaceBlank = true;
    for (int y = (s.row - 1) * kCellHeight - 10; y < s.row * kCellHeight - 10; ++y)
      for (int i = x - 8; i <= x + 24; ++i) s.oldPlaceBlank = s.oldPlaceBlank && IsBlack(Px(h, i, y));
  }
};

// ---------------------------------------------------------------------------
// The shot beam

TEST(Timeline, ShotBeamsShowFor100MsFromTheRocketToTheUfoOrTheTop) {
  enum class Kind { Hit, MissFromAnotherLane, MissFromItsLane, NoUfo };
  struct Case {
    int ufo;  // 1-based; 0: before the first UFO
    int row;  // typed once the UFO is on this row
    Kind kind;
    const char* what;
  };
  const Case cases[] = {
      {0, 3, Kind::NoUfo, "a letter before the first UFO: to the top, counting nothing"},
      {1, 4, Kind::Hit, "a hit on row 4"},
      {2, 5, Kind::MissFromAnotherLane, "a miss from another lane"},
      {2, 9, Kind::Hit, "a hit on row 9"},
      {3, 6, Kind::MissFromItsLane, "a miss from the UFO's own lane, through the UFO"},
      {3, 8, Kind::Hit, "a hit on row 8"},
      {4, 17, Kind::Hit, "a hit on row 17, just above the rockets"},
  };
  struct Shot {
    const Case* c;
    int64_t keyUs;
    int laneX, top;
    float ufos, misses;  // the panel's counts after it
  };
  std::vector<Shot> shots;
  static const std::string kSameLane[][2] = {{"A", "Q"}, {"S", "W"}, {"D", "E"}, {"F", "R"}, {"G", "T"},
                                             {"H", "Y"}, {"J", "U"}, {"K", "I"}, {"L", "O"}};
  float ufos = 30, misses = 0;
  const auto fire = [&](ScriptedPlayer& p, HeadlessHost& h, const Case& c) {
    const std::string target = ScriptedPlayer::Target();
    std::string key = target;
    if (c.kind == Kind::MissFromAnotherLane) key = LaneX(target) == 576 ? "A" : "P";
    if (c.kind == Kind::MissFromItsLane)
      for (const auto& pair : kSameLane)
        if (pair[0] == target) key = pair[1];
    if (c.kind == Kind::NoUfo) key = "F";
    if (c.kind == Kind::Hit) ufos -= 1;
    if (c.kind == Kind::MissFromAnotherLane || c.kind == Kind::MissFromItsLane) misses += 1;
    const int top = c.kind == Kind::Hit ? c.row * kCellHeight + 24 : 46;
    shots.push_back({&c, (h.NowMillis() + 40) * kMs, LaneX(key), top, ufos, misses});
    p.Type(h, 40, key);
  };

  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "1";
  static const Case kLater{0, 4, Kind::Hit, "a later hit on row 4"};
  p.watch = [&](ScriptedPlayer& pl, HeadlessHost& h, player::Game& g) {
    if (g.steps.size() == 1 && shots.empty()) fire(pl, h, cases[0]);
  };
  p.onUfo = [&](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    int done = 0;
    for (const Case& c : cases) {
      if (c.ufo != u.number) continue;
      if (done++ != u.stage) continue;
      if (gGame.ufoRow >= c.row) {
        fire(pl, h, c);
        ++u.stage;
      }
      return;
    }
    if (done == 0 && u.stage == 0) {
      fire(pl, h, kLater);
      u.stage = 1;
    }
  };

  // Each lane's beam as the window showed it.
  struct Beam {
    int laneX, top;
    int64_t onUs, offUs = -1;
    host::Rect onDirty;
    bool erased = false;  // black from its top (a hit: from beyond the explosion) to y 339
  };
  std::vector<Beam> beams;
  std::array<int, 8> shownTop;
  shownTop.fill(-1);
  std::array<int, 8> open{};
  Track<std::string> panel;
  host.onPresent = [&](const uint32_t*) {
    if (!p.InGame()) return;
    if (!shots.empty()) panel.See(host.NowMicros(), Panel(host));
    for (size_t lane = 0; lane < 8; ++lane) {
      const int x = kLaneXs[lane];
      const int top = BeamTop(host, x);
      if (top == shownTop[lane]) continue;
      if (shownTop[lane] >= 0) {
        Beam& b = beams[static_cast<size_t>(open[lane])];
        b.offUs = host.NowMicros();
        const int from = b.top == 46 ? 46 : b.top - 2 + 37;  // a hit's explosion covers the rest
        b.erased = true;
        for (int y = from; y <= 339; ++y)
          for (int i = x + 8; i <= x + 10; ++i) b.erased = b.erased && IsBlack(Px(host, i, y));
      }
      if (top >= 0) {
        open[lane] = static_cast<int>(beams.size());
        beams.push_back({x, top, host.NowMicros(), -1, host.lastDirty});
      }
      shownTop[lane] = top;
    }
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  EXPECT_TRUE(p.games[0].passScreen);
  EXPECT_EQ(p.games[0].missCount, 2);

  ASSERT_EQ(beams.size(), shots.size()) << "one beam for every letter typed";
  float ufosBefore = 30, missesBefore = 0;
  for (size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    const Beam& b = beams[i];
    SCOPED_TRACE(std::string(s.c->what) + ", shot " + std::to_string(i + 1));
    EXPECT_EQ(b.laneX, s.laneX) << "the beam rises over the rocket of the letter's finger";
    EXPECT_EQ(b.top, s.top);
    EXPECT_TRUE(At(b.onUs, s.keyUs)) << "the beam shows as the key is read";
    EXPECT_TRUE(At(b.offUs, b.onUs + 100 * kMs)) << "and stays 100 ms";
    EXPECT_TRUE(b.onDirty.x == s.laneX + 8 && b.onDirty.y == s.top && b.onDirty.w == 3 && b.onDirty.h == 341 - s.top)
        << "the present that shows it changes the beam alone: " << b.onDirty.x << "," << b.onDirty.y << " "
        << b.onDirty.w << "x" << b.onDirty.h;
    EXPECT_TRUE(b.erased) << "erased to black, with what it crossed";
    // The panel counts a miss as its beam goes, a hit once its explosion is over.
    if (s.misses != missesBefore) {
      EXPECT_TRUE(Same(panel.At(b.offUs - 1), PanelOf(ufosBefore, 3, missesBefore)));
      EXPECT_TRUE(Same(panel.At(b.offUs), PanelOf(s.ufos, 3, s.misses)));
    } else if (s.ufos != ufosBefore && s.ufos > 0) {
      EXPECT_TRUE(Same(panel.At(b.onUs + 180 * kMs - 1), PanelOf(ufosBefore, 3, missesBefore)));
      EXPECT_TRUE(Same(panel.At(b.onUs + 180 * kMs + kMs), PanelOf(s.ufos, 3, s.misses)));
    } else if (s.ufos > 0) {
      EXPECT_TRUE(Same(panel.At(b.offUs + kMs), PanelOf(s.ufos, 3, s.misses))) << "nothing counted";
    }
    ufosBefore = s.ufos;
    missesBefore = s.misses;
  }
}

// ---------------------------------------------------------------------------
// The explosion

TEST(Timeline, ExplosionsShowTheirRingsFor80MsThenBlackDiscs) {
  struct Case {
    int ufo;
    int row;  // hit once on this row; 19: it lands
    const char* what;
  };
  const Case cases[] = {
      {1, 4, "a hit on row 4"},
      {2, 11, "a hit on row 11"},
      {3, 17, "a hit on row 17: the disc reaches into the rockets, drawn again after it"},
      {4, 19, "a landing: two explosions, then the flames draw the rocket again"},
  };
  struct Explosion {
    std::string what;
    int cx = 0, cy = 0;
    bool landing = false;
    int64_t keyUs = -1;
    float ufos = 0, rockets = 0;  // the panel's counts after it
    Track<int> state{};           // 0 neither, 1 the rings, 2 the black disc
    int64_t ringsUs = -1, discUs = -1;
    std::vector<std::pair<int, int>> rim{};
    std::vector<uint32_t> rimShown{};
    bool rimNotTurnedWhite = true;  // no ring beyond radius 36
    bool rimKept = true;            // no disc beyond radius 36
    int rimChecked = 0;
  };
  std::vector<Explosion> explosions;
  float ufos = 30, rockets = 3;

  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "3";
  p.onUfo = [&](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (u.stage != 0) return;
    // Rows 7 to 15: clear of a new UFO drawn with the discs in one pass.
    Case c{u.number, 7 + u.number % 9, "a later hit"};
    for (const Case& k : cases)
      if (k.ufo == u.number) c = k;
    const int x = LaneX(ScriptedPlayer::Target());
    if (c.row == 19) {
      rockets -= 1;
      explosions.push_back(Explosion{.what = c.what, .cx = x + 10, .cy = 19 * kCellHeight + 22, .landing = true});
      u.stage = 1;
    } else if (gGame.ufoRow >= c.row) {
      ufos -= 1;
      explosions.push_back(Explosion{.what = c.what,
                                     .cx = x + 10,
                                     .cy = c.row * kCellHeight + 22,
                                     .landing = false,
                                     .keyUs = (h.NowMillis() + 40) * kMs});
      pl.Type(h, 40, ScriptedPlayer::Target());
      u.stage = 1;
    } else {
      return;
    }
    Explosion& e = explosions.back();
    e.ufos = ufos;
    e.rockets = rockets;
    e.rim = Rim(e.cx, e.cy);
  };
  Track<std::string> panel;
  host.onPresent = [&](const uint32_t*) {
    if (!p.InGame() || explosions.empty()) return;
    const int64_t now = host.NowMicros();
    panel.See(now, Panel(host));
    // A step may come in the same pass as a hit's discs: the blast before
    // the UFO now on its way is still watched.
    for (Explosion& e : explosions) {
      if (e.discUs >= 0 && now > e.discUs + 300 * kMs) continue;
      const int state = RingsShown(host, e.cx, e.cy)                            ? 1
                        : DiscShown(host, e.cx, e.cy, e.landing ? kH - 1 : 339) ? 2
                                                                                : 0;
      e.state.See(now, state);
      std::vector<uint32_t> rim;
      for (const auto& [x, y] : e.rim) rim.push_back(Px(host, x, y));
      if (e.ringsUs < 0) {
        if (state == 1) {
          e.ringsUs = now;
          for (size_t k = 0; k < rim.size(); ++k)
            if (rim[k] == G(15) && e.rimShown[k] != G(15)) e.rimNotTurnedWhite = false;
        }
        e.rimShown = rim;
      } else if (e.discUs < 0 && state == 2) {
        e.discUs = now;
        // Leaving out the panel and row 2, which a hit writes, and the rockets.
        for (size_t k = 0; k < rim.size(); ++k) {
          const int y = e.rim[k].second;
          if (y < 3 * kCellHeight || y >= 340 || IsBlack(e.rimShown[k])) continue;
          ++e.rimChecked;
          if (rim[k] != e.rimShown[k]) e.rimKept = false;
        }
      }
    }
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  EXPECT_TRUE(p.games[0].passScreen);
  EXPECT_EQ(p.games[0].rocketsLeft, 2);

  ASSERT_EQ(explosions.size(), 31u);
  int rimChecked = 0;
  for (const Explosion& e : explosions) {
    SCOPED_TRACE(e.what + " at (" + std::to_string(e.cx) + ", " + std::to_string(e.cy) + ")");
    rimChecked += e.rimChecked;
    ASSERT_GE(e.ringsUs, 0) << "no rings seen";
    if (!e.landing) {
      EXPECT_TRUE(At(e.ringsUs, e.keyUs + 100 * kMs)) << "the rings come once the beam has gone";
    }
    EXPECT_TRUE(e.rimNotTurnedWhite) << "no ring beyond radius 36";
    // The pass screen follows the last one's rings straight away.
    if (e.ufos == 0) continue;
    ASSERT_GE(e.discUs, 0) << "no black disc seen";
    // The changes from the rings on: rings, then the disc; after a landing the
    // flames draw the rocket again once the next interval is 60 ms old.
    const auto& changes = e.state.changes;
    size_t first = 0;
    while (first < changes.size() && changes[first].value != 1) ++first;
    ASSERT_LT(first + 1, changes.size());
    EXPECT_EQ(changes[first].us, e.ringsUs);
    EXPECT_EQ(changes[first + 1].value, 2);
    EXPECT_TRUE(At(changes[first + 1].us, e.ringsUs + (e.landing ? 160 : 80) * kMs))
        << "the rings stay 80 ms a blast, then the black discs";
    if (e.landing) {
      ASSERT_LT(first + 2, changes.size());
      EXPECT_EQ(changes[first + 2].value, 0);
      EXPECT_TRUE(At(changes[first + 2].us, MsFloor(changes[first + 1].us) + 60 * kMs));
    }
    std::vector<int64_t> beeps;
    for (int64_t ms : host.beepTimesMs)
      if (ms * kMs >= MsFloor(e.ringsUs) && ms * kMs <= e.discUs) beeps.push_back(ms);
    const std::vector<int64_t> expected =
        e.landing ? std::vector<int64_t>{e.ringsUs / kMs, e.ringsUs / kMs + 80} : std::vector<int64_t>{e.ringsUs / kMs};
    EXPECT_EQ(beeps, expected) << "a beep as each blast's rings are drawn";
    EXPECT_TRUE(e.rimKept) << "no disc beyond radius 36";
    EXPECT_TRUE(Same(panel.At(e.discUs), PanelOf(e.ufos, e.rockets, 0))) << "counted as the discs show";
  }
  EXPECT_GT(rimChecked, 0) << "nothing lay just outside any explosion to see its edge by";
  std::printf("pixels just outside the explosions that kept their colour: %d\n", rimChecked);
}

// ---------------------------------------------------------------------------
// The UFO's steps

TEST(Timeline, UfoStepsComeAtTheIntervalOfTheUfosLeftAndLandOnRow19) {
  // Every step keeps the interval kStepMs gives for the UFOs left, every
  // value from 30 to 1 seen at least once.
  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "4";  // all three pictures
  constexpr int kLands = 2;
  p.onUfo = [&](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    // A key that is no letter, 5 ms before the first UFO's second step is due:
    // a pass then must not bring the step early.
    if (u.number == 1 && u.stage == 0) {
      pl.Type(h, 1005, "5");
      u.stage = 1;
    }
    if (u.number != kLands && gGame.ufoRow >= 6 && u.stage < 2) {
      pl.Type(h, 40, pl.TargetKey());
      u.stage = 2;
    }
  };
  StepWatch watch;
  CountdownEnd countdown;
  host.onPresent = [&](const uint32_t*) {
    if (!p.InGame()) return;
    countdown.Look(host);
    watch.Look(host);
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  ASSERT_TRUE(p.games[0].passScreen);
  ASSERT_GE(countdown.us, 0);

  const std::vector<Step>& steps = watch.steps;
  ASSERT_FALSE(steps.empty());
  EXPECT_TRUE(At(steps[0].us, MsFloor(countdown.us) + 1010 * kMs)) << "the first UFO, 1010 ms after the countdown";
  std::set<int> exact;  // UFOs left whose interval was seen between two steps of one UFO
  int ufos = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("UFO " + std::to_string(s.ufo + 1) + " (" + s.letter + ") on row " + std::to_string(s.row) + " with " +
                 std::to_string(static_cast<int>(s.ufosLeft)) + " left");
    ufos = std::max(ufos, s.ufo + 1);
    if (s.row < 19) {
      EXPECT_TRUE(s.letterShown) << "its letter in its cell, in white";
      EXPECT_TRUE(s.oldPlaceBlank) << "nothing left above it";
    }
    if (i == 0) continue;
    const Step& before = steps[i - 1];
    if (before.ufo == s.ufo) {
      EXPECT_EQ(s.row, before.row + 1) << "one row a step";
      EXPECT_TRUE(At(s.us, MsFloor(before.us) + StepMs(s.ufosLeft) * kMs));
      exact.insert(static_cast<int>(s.ufosLeft));
      continue;
    }
    EXPECT_EQ(s.row, 4) << "a new UFO starts on row 4";
    EXPECT_EQ(before.row, before.ufo + 1 == kLands ? 19 : 6) << "the UFO before ended there";
    if (before.row == 19) {
      // The interval starts again once the landing's two blasts are over.
      EXPECT_TRUE(At(s.us, MsFloor(before.us + 160 * kMs) + StepMs(s.ufosLeft) * kMs)) << "after the landing";
    } else if (StepMs(s.ufosLeft) >= 220) {
      EXPECT_TRUE(At(s.us, MsFloor(before.us) + StepMs(s.ufosLeft) * kMs)) << "a hit does not restart the interval";
    } else {
      EXPECT_TRUE(At(s.us, MsFloor(before.us) + 220 * kMs)) << "due during the shot: the step comes right after it";
    }
  }
  EXPECT_EQ(ufos, 31) << "30 shot down and one landed";
  for (int left = 1; left <= 30; ++left)
    EXPECT_EQ(exact.count(left), 1u) << "no interval seen with " << left << " left";
}

// ---------------------------------------------------------------------------
// The flames

TEST(Timeline, FlameFramesFlipAt15FramesASecondFrom60MsIntoAnInterval) {
  // Flips in an interval of each length, the last UFOs' 60 ms included,
  // where the flip comes in the pass of the step.
  struct Row {
    float ufosLeft;
    int flips;
  };
  const Row table[] = {{30, 15}, {25, 11}, {20, 7}, {15, 4}, {12, 1}, {11, 1}, {1, 1}};

  HeadlessHost host;
  host.logPresents = true;
  ScriptedPlayer p;
  p.modes = "1";
  p.onUfo = [&](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (u.stage == 0 && gGame.ufoRow >= 6) {
      pl.Type(h, 40, pl.TargetKey());
      u.stage = 1;
    }
  };
  StepWatch watch;
  CountdownEnd countdown;
  Track<char> rockets;
  host.onPresent = [&](const uint32_t*) {
    if (!p.InGame()) return;
    countdown.Look(host);
    watch.Look(host);
    rockets.See(host.NowMicros(), RocketRow(host));
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), 1u);
  ASSERT_TRUE(p.games[0].passScreen);
  ASSERT_GE(countdown.us, 0);
  ASSERT_FALSE(rockets.changes.empty());
  EXPECT_EQ(rockets.changes.front().value, 'A') << "the game starts with the flames shown";

  // The intervals: from the countdown's end, then from step to step.
  std::vector<std::pair<int64_t, float>> starts = {{countdown.us, 30}};
  for (const Step& s : watch.steps) starts.emplace_back(s.us, s.ufosLeft);
  std::set<int> seen;
  int plain = 0;
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    const int64_t from = starts[i].first, to = starts[i + 1].first;
    const float left = starts[i + 1].second;
    // In no interval, shots or not, do the flames change pictures in its first 60 ms.
    char frame = rockets.At(from + kMs - 1);
    for (const Change<char>& c : rockets.changes) {
      if (c.value == '?' || c.us < from + kMs || c.us >= to) continue;
      EXPECT_FALSE(frame != '?' && c.value != frame && c.us < MsFloor(from) + 60 * kMs)
          << "the flames changed at " << c.us / 1000.0 << " ms, " << (c.us - from) / 1000.0 << " ms into an interval";
      frame = c.value;
    }
    // A shot or an explosion draws into the rocket row too: those intervals are left out below.
    bool quiet = true;
    for (int64_t ms : host.beepTimesMs) quiet = quiet && (ms * kMs < from - kMs || ms * kMs > to + kMs);
    if (!quiet) continue;
    ++plain;
    SCOPED_TRACE("interval from " + std::to_string(from / 1000.0) + " ms, " + std::to_string(static_cast<int>(left)) +
                 " UFOs left");
    // Nothing else is shown between the steps: every present changes the rocket row only.
    for (const HeadlessHost::PresentRecord& r : host.presentLog) {
      if (r.micros < from + kMs || r.micros >= to - kMs) continue;
      EXPECT_TRUE(r.dirty.x >= 56 && r.dirty.x + r.dirty.w <= 601 && r.dirty.y >= 340 && r.dirty.y + r.dirty.h <= 389)
          << "a present at " << r.micros / 1000.0 << " ms changed " << r.dirty.x << "," << r.dirty.y << " " << r.dirty.w
          << "x" << r.dirty.h;
    }
    std::vector<Change<char>> flips;
    char before = rockets.At(from + kMs - 1);
    for (const Change<char>& c : rockets.changes)
      if (c.us >= MsFloor(from) + kMs && c.us < MsFloor(from) + (StepMs(left) + 1) * kMs) flips.push_back(c);
    size_t due = 0;
    while (due < kFlameDueMs.size() && kFlameDueMs[due] <= StepMs(left)) ++due;
    EXPECT_EQ(flips.size(), due);
    for (size_t k = 0; k < flips.size() && k < due; ++k) {
      EXPECT_TRUE(At(flips[k].us, MsFloor(from) + kFlameDueMs[k] * kMs)) << "flame frame " << k;
      EXPECT_EQ(flips[k].value, before == 'A' ? 'B' : 'A') << "flame frame " << k << " shows the other picture";
      before = flips[k].value;
    }
    for (const Row& r : table)
      if (r.ufosLeft == left && static_cast<int>(flips.size()) == r.flips) seen.insert(static_cast<int>(left));
  }
  for (const Row& r : table) EXPECT_EQ(seen.count(static_cast<int>(r.ufosLeft)), 1u) << r.ufosLeft << " left";
  EXPECT_GT(plain, 40);
}

// ---------------------------------------------------------------------------
// Get ready

// Five input misses as soon as the first UFO is on its way: a short game.
auto ShortGame() { return player::MissFiveTimes(40, 150); }

TEST(Timeline, GetReadyCountsDownASecondAStepOverThePlayArea) {
  struct Game {
    char mode;
    const char* modeLine;
  };
  const Game games[] = {{'4', "    チャレンジモード"}, {'2', " 上段(QWERTYUIOP)の練習"}};
  // What the get-ready lines show, from the moment the prompt is up; null:
  // as before the countdown (star dots may lie there).
  struct Shown {
    int atMs;
    const char* digits;     // cells (38, 10) to (41, 10)
    const char* countdown;  // cells (38, 10) to (45, 10)
    const char* prompt;     // cells (27, 8) to (56, 8)
  };
  const Shown timeline[] = {
      {0, nullptr, nullptr, "ホームポジションに指を置いて！/6"},
      {1000, "　３/2", nullptr, "ホームポジションに指を置いて！/6"},
      {2000, "　２/2", nullptr, "ホームポジションに指を置いて！/6"},
      {3000, "　１/2", nullptr, "ホームポジションに指を置いて！/6"},
      {4000, nullptr, "スタート/2", "ホームポジションに指を置いて！/6"},
      {5000, nullptr, "/", "/"},
  };
  enum { kHeader, kStarsLeft, kName, kStarsRight, kMode, kPrompt, kDigits, kAfterDigits, kCountdown, kParts };
  using Lines = std::array<std::string, kParts>;

  HeadlessHost host;
  ScriptedPlayer p;
  for (const Game& g : games) p.modes += g.mode;
  p.onUfo = ShortGame();
  std::vector<Track<Lines>> tracks(std::size(games));
  host.onPresent = [&](const uint32_t*) {
    if (!p.InGame() || p.games.size() > tracks.size()) return;
    tracks[p.games.size() - 1].See(host.NowMicros(),
                                   Lines{Line(host, 25, 0, 32), Line(host, 25, 0, 8), Line(host, 34, 0, 14),
                                         Line(host, 49, 0, 8), Line(host, 28, 1, 26), Line(host, 27, 8, 30),
                                         Line(host, 38, 10, 4), Line(host, 42, 10, 4), Line(host, 38, 10, 8)});
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), std::size(games));

  for (size_t g = 0; g < std::size(games); ++g) {
    SCOPED_TRACE(std::string("mode ") + games[g].mode);
    const auto& changes = tracks[g].changes;
    size_t first = 0;
    while (first < changes.size() && changes[first].value[kPrompt] != timeline[0].prompt) ++first;
    ASSERT_LT(first + std::size(timeline) - 1, changes.size()) << "the countdown was not seen through";
    const int64_t t0 = changes[first].us;
    const Lines& before = changes[first].value;
    for (size_t k = 0; k < std::size(timeline); ++k) {
      const Shown& want = timeline[k];
      const Change<Lines>& c = changes[first + k];
      SCOPED_TRACE(std::to_string(want.atMs) + " ms into the get-ready screen");
      EXPECT_TRUE(At(c.us, t0 + want.atMs * kMs));
      // The header and the mode's name stay all along.
      EXPECT_TRUE(Same(c.value[kHeader], "★ ★ ★ タイプセイバー ★ ★ ★/26"));
      EXPECT_TRUE(Same(c.value[kStarsLeft], "★ ★ ★/2"));
      EXPECT_TRUE(Same(c.value[kName], "タイプセイバー/6"));
      EXPECT_TRUE(Same(c.value[kStarsRight], "★ ★ ★/2"));
      EXPECT_TRUE(Same(c.value[kMode], std::string(games[g].modeLine) + "/5"));
      EXPECT_TRUE(Same(c.value[kPrompt], want.prompt));
      if (want.digits) {
        EXPECT_TRUE(Same(c.value[kDigits], want.digits));
        EXPECT_TRUE(Same(c.value[kAfterDigits], before[kAfterDigits]));
      }
      if (want.countdown) {
        EXPECT_TRUE(Same(c.value[kCountdown], want.countdown));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Game over

TEST(Timeline, GameOverFlashesSevenTimesShowsItsTextTwoSecondsThenTheTitle) {
  struct Game {
    char mode;
    const char* what;
    int afterLastBeepMs;  // the fifth beam's 100 ms; the landing's second blast, 80 ms
  };
  const Game games[] = {{'1', "five input misses", 100}, {'3', "three landings", 80}};
  // W white window, K black window, T the large text alone, M the title screen.
  struct Shown {
    int atMs;
    char what;
  };
  const Shown timeline[] = {
      {0, 'W'},    {150, 'K'},  {300, 'W'},  {450, 'K'},  {600, 'W'},  {750, 'K'},  {900, 'W'},  {1050, 'K'},
      {1200, 'W'}, {1350, 'K'}, {1500, 'W'}, {1650, 'K'}, {1800, 'W'}, {1950, 'K'}, {2100, 'T'}, {4100, 'M'},
  };

  HeadlessHost host;
  host.logPresents = true;
  ScriptedPlayer p;
  for (const Game& g : games) p.modes += g.mode;
  p.onUfo = [&, miss = ShortGame()](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (p.games.size() == 1) miss(pl, h, u);
  };
  std::vector<Track<char>> tracks(std::size(games));
  std::vector<int64_t> lastBeepMs(std::size(games), -1);
  size_t over = 0;  // games whose ending has begun
  host.onPresent = [&](const uint32_t*) {
    if (p.InGame() && (gGame.missCount >= 5 || gGame.rocketsLeft <= 0) && over < p.games.size()) {
      over = p.games.size();
      lastBeepMs[over - 1] = host.beepTimesMs.empty() ? -1 : host.beepTimesMs.back();
    }
    if (over == 0 || over > tracks.size()) return;
    Track<char>& t = tracks[over - 1];
    if (!t.changes.empty() && t.changes.back().value == 'M') return;
    char what = '?';
    if (WholeWindowIs(host, G(15)))
      what = 'W';
    else if (WholeWindowIs(host, G(0)))
      what = 'K';
    else if (host.lastFrame == Drawn().gameOver)
      what = 'T';
    else if (Line(host, 28, 1, 26) == "ブラインドタッチ練習ソフト/5")
      what = 'M';
    t.See(host.NowMicros(), what);
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), std::size(games));
  EXPECT_EQ(p.games[0].missCount, 5);
  EXPECT_EQ(p.games[1].rocketsLeft, 0);

  for (size_t g = 0; g < std::size(games); ++g) {
    SCOPED_TRACE(games[g].what);
    const auto& changes = tracks[g].changes;
    size_t first = 0;
    while (first < changes.size() && changes[first].value != 'W') ++first;
    ASSERT_EQ(changes.size(), first + std::size(timeline)) << "the sequence as seen: " << [&] {
      std::string seen;
      for (const auto& c : changes) seen += std::to_string(c.us / 1000.0) + " " + c.value + ", ";
      return seen;
    }();
    const int64_t t0 = changes[first].us;
    // The last beep is only known to the millisecond.
    EXPECT_TRUE(At(t0, lastBeepMs[g] * kMs + games[g].afterLastBeepMs * kMs) ||
                At(t0, lastBeepMs[g] * kMs + (games[g].afterLastBeepMs + 1) * kMs));
    for (size_t k = 0; k < std::size(timeline); ++k) {
      SCOPED_TRACE(std::to_string(timeline[k].atMs) + " ms into the game-over sequence");
      EXPECT_EQ(changes[first + k].value, timeline[k].what);
      EXPECT_TRUE(At(changes[first + k].us, t0 + timeline[k].atMs * kMs));
    }
    // Each flash changes the whole window; the large text, the box of its pixels.
    for (size_t k = 0; k + 1 < std::size(timeline); ++k) {
      host::Rect changed{};
      for (const HeadlessHost::PresentRecord& r : host.presentLog)
        if (r.micros >= changes[first + k].us && r.micros < changes[first + k].us + kMs)
          changed = Union(changed, r.dirty);
      const host::Rect want = timeline[k].what == 'T' ? InkBox(Drawn().gameOver) : host::Rect{0, 0, kW, kH};
      EXPECT_TRUE(changed.x == want.x && changed.y == want.y && changed.w == want.w && changed.h == want.h)
          << timeline[k].atMs << " ms: changed " << changed.x << "," << changed.y << " " << changed.w << "x"
          << changed.h << ", not " << want.x << "," << want.y << " " << want.w << "x" << want.h;
    }
    int beeps = 0;
    for (int64_t ms : host.beepTimesMs) beeps += ms * kMs >= t0 && ms * kMs <= changes.back().us;
    EXPECT_EQ(beeps, 0) << "the sequence makes no sound";
  }
}

// ---------------------------------------------------------------------------
// Pass

TEST(Timeline, PassScreenShowsItsLinesUntilSpaceThenTheTitle) {
  enum class Flaw { None, OneMiss, OneLanding };
  struct Game {
    char mode;
    Flaw flaw;
    const char* modeLine;  // trailing blanks dropped
  };
  const Game games[] = {
      {'1', Flaw::None, "   ホームポジションの練習"},
      {'2', Flaw::OneMiss, "   上段(QWERTYUIOP)の練習"},
      {'3', Flaw::OneLanding, "    下段(ZXCVBNM)の練習"},
      {'4', Flaw::None, "  　 チャレンジモード"},  // over the set's name
  };
  const auto expected = [](const Game& g) {
    const std::string indent(28, ' ');
    const bool perfect = g.flaw == Flaw::None;
    return "6: " + indent + "★★★★★ 合   格 ★★★★★/6\n8: " + indent + g.modeLine +
           "/5\n12: " + (perfect ? indent + "☆すばらしいパーフェクトです☆/6" : "/") + "\n14: " + indent +
           " スペースキーを押して下さい！/2\ninked rows: 6 8 " + (perfect ? "12 " : "") + "14";
  };

  HeadlessHost host;
  host.logPresents = true;
  ScriptedPlayer p;
  for (const Game& g : games) p.modes += g.mode;
  p.onUfo = [&](ScriptedPlayer& pl, HeadlessHost& h, Ufo& u) {
    if (u.stage != 0) return;
    u.stage = 1;
    const Flaw flaw = games[p.games.size() - 1].flaw;
    if (u.number == 3 && flaw == Flaw::OneLanding) return;
    if (u.number == 3 && flaw == Flaw::OneMiss) pl.Type(h, 20, ScriptedPlayer::WrongLetter());
    pl.Type(h, 40, pl.TargetKey());
  };
  std::vector<Track<std::string>> tracks(std::size(games));
  std::vector<int64_t> lastBeepMs(std::size(games), -1);
  size_t passed = 0;
  host.onPresent = [&](const uint32_t*) {
    if (p.InGame() && gGame.ufosLeft <= 0 && passed < p.games.size()) {
      passed = p.games.size();
      lastBeepMs[passed - 1] = host.beepTimesMs.back();
    }
    if (passed == 0 || passed > tracks.size()) return;
    Track<std::string>& t = tracks[passed - 1];
    if (!t.changes.empty() && t.changes.back().value == "title") return;
    std::string shown = "title";
    if (Line(host, 28, 1, 26) != "ブラインドタッチ練習ソフト/5") {
      shown.clear();
      for (int row : {6, 8, 12, 14}) shown += std::to_string(row) + ": " + Line(host, 0, row, 80) + "\n";
      shown += "inked rows:";
      for (int row : InkedRows(host)) shown += " " + std::to_string(row);
    }
    t.See(host.NowMicros(), shown);
  };
  ASSERT_EQ(Play(host, p), 0);
  ASSERT_EQ(p.games.size(), std::size(games));

  for (size_t g = 0; g < std::size(games); ++g) {
    SCOPED_TRACE(std::string("mode ") + games[g].mode);
    EXPECT_TRUE(p.games[g].passScreen);
    const auto& changes = tracks[g].changes;
    // From the last hit on: its rings and discs, the pass screen, the title.
    ASSERT_GE(changes.size(), 2u);
    const Change<std::string>& pass = changes[changes.size() - 2];
    const Change<std::string>& title = changes.back();
    EXPECT_TRUE(Same(pass.value, expected(games[g])));
    EXPECT_TRUE(At(pass.us, lastBeepMs[g] * kMs + 80 * kMs) || At(pass.us, lastBeepMs[g] * kMs + 81 * kMs))
        << "the pass screen comes once the last UFO's explosion is over";
    for (const HeadlessHost::PresentRecord& r : host.presentLog)
      EXPECT_FALSE(r.micros >= pass.us + kMs && r.micros < title.us) << "a present at " << r.micros / 1000.0 << " ms";
    EXPECT_EQ(title.value, "title");
    EXPECT_TRUE(At(title.us, MsFloor(pass.us) + 50 * kMs)) << "and stays until Space, typed 50 ms later";
  }
}

// ---------------------------------------------------------------------------
// Closing

TEST(Timeline, ClosingScreenStaysThreeSecondsThenTheProgramEndsWithCode0) {
  struct Case {
    const char* what;
    std::string modes;  // games played before Esc
  };
  const Case cases[] = {{"Esc on the first title screen", ""}, {"Esc on the title screen after a game", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    host.logPresents = true;
    ScriptedPlayer p;
    p.modes = c.modes;
    p.onUfo = ShortGame();
    int titles = 0;
    int64_t escUs = -1;
    Track<std::string> shown;
    host.onPresent = [&](const uint32_t*) {
      if (p.titleScreens <= static_cast<int>(c.modes.size())) return;
      std::string s = "12: " + Line(host, 0, 12, 80) + "\ninked rows:";
      for (int row : InkedRows(host)) s += " " + std::to_string(row);
      shown.See(host.NowMicros(), s);
    };
    const int code = Play(host, p, [&] {
      if (p.titleScreens == titles) return;
      titles = p.titleScreens;
      escUs = (host.NowMillis() + 50) * kMs;  // the player answers 50 ms after it sees the title
    });
    ASSERT_EQ(code, 0) << "exit code";
    const int64_t endUs = host.NowMicros();
    ASSERT_FALSE(shown.changes.empty());
    const Change<std::string>& closing = shown.changes.back();
    EXPECT_TRUE(
        Same(closing.value, "12: " + std::string(28, ' ') + "タイプセイバーを終了しました。/7\ninked rows: 12"));
    EXPECT_TRUE(At(closing.us, escUs)) << "shown as Esc is read";
    EXPECT_TRUE(At(endUs, closing.us + 3000 * kMs)) << "the program ends 3 s later";
    ASSERT_FALSE(host.presentLog.empty());
    EXPECT_LT(host.presentLog.back().micros, closing.us + kMs) << "nothing shown after it";
    EXPECT_TRUE(p.closingScreen);
  }
}

// ---------------------------------------------------------------------------
// Title

// A pixel of a star dot: its cell holds the dot, and it shows the dot's colour.
bool OnDot(const HeadlessHost& h, int x, int y) {
  const TextCell& cell =
      gScreen.surface.text[static_cast<size_t>(y / kCellHeight)][static_cast<size_t>(x / kCellWidth)];
  return cell.byte == 0xA5 && Px(h, x, y) == TextColour(cell.colour);
}

TEST(Timeline, TitleScreenShowsItsTextsTitleAndPicturesUntilAModeKey) {
  struct Line_ {
    int column, row, cells;
    const char* text;
    int colour;
  };
  const Line_ lines[] = {
      {28, 1, 26, "ブラインドタッチ練習ソフト", 5},
      {22, 5, 38, "－－－－－－－練習のやり方－－－－－－", 7},
      {22, 6, 38, "ホームポジションに指を置き、落ちてくる", 6},
      {22, 7, 38, "ＵＦＯの中の文字と同じキーを押してね！", 6},
      {22, 9, 36, "    １～４の数字キーを押して下さい！", 2},
      {22, 11, 31, "　   １  ホームポジションの練習", 5},
      {22, 13, 31, "  　 ２  上段(QWERTYUIOP)の練習", 5},
      {22, 15, 28, "   　３  下段(ZXCVBNM)の練習", 5},
      {22, 17, 25, "　   ４  チャレンジモード", 5},
  };
  const Pictures& pics = Drawn();
  struct Picture {
    const std::vector<uint32_t>* picture;
    int x, y, w;
  };
  const Picture pictures[] = {
      {&pics.ufo[1], 50, 20, 33},    {&pics.ufo[2], 100, 120, 33},  {&pics.ufo[3], 540, 180, 33},
      {&pics.rocketA, 120, 360, 33}, {&pics.rocketA, 540, 360, 33},
  };
  const auto expected = [&](bool first) {
    std::string s;
    for (const Line_& l : lines) s += l.text + std::string("/") + std::to_string(l.colour) + "\n";
    return s + "large title as drawn\npictures in place" + (first ? "\nstar dots as drawn" : "");
  };
  const auto inText = [&](int column, int row) {
    for (const Line_& l : lines)
      if (row == l.row && column >= l.column && column < l.column + l.cells) return true;
    return false;
  };
  // The first title screen's dots come from the generator's first 360 draws,
  // three a dot; a later dot in the same cell wins.
  std::map<std::pair<int, int>, int> dots;
  {
    HeadlessHost fresh;
    RunHeadless(fresh, [&] {
      for (int dot = 0; dot < 120; ++dot) {
        const float column = FloorValue(Random(1) * 78 + 0.5f);
        const float row = FloorValue(Random(1) * 21 + 0.5f);
        const float colour = FloorValue(Random(1) * 1 + 0.5f) + 6;
        dots[{static_cast<int>(column), static_cast<int>(row)}] = static_cast<int>(colour);
      }
    });
  }

  HeadlessHost host;
  ScriptedPlayer p;
  p.modes = "2";
  p.onUfo = ShortGame();
  std::vector<Track<std::string>> tracks;  // each title screen, and the first present after it
  bool onTitle = false;
  host.onPresent = [&](const uint32_t*) {
    const bool titleShown = Line(host, 28, 1, 26) == "ブラインドタッチ練習ソフト/5";
    if (titleShown && !onTitle) tracks.emplace_back();
    if (!titleShown && !onTitle) return;
    onTitle = titleShown;
    std::string s;
    for (const Line_& l : lines) s += Line(host, l.column, l.row, l.cells) + "\n";
    // Star dots lie over the pictures and between the strokes of the large title.
    int off = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t want = pics.title[static_cast<size_t>(y * kW + x)];
        if (IsBlack(want) ? (x >= 124 && x < 556 && y >= 40 && y < 76 && !IsBlack(Px(host, x, y)) && !OnDot(host, x, y))
                          : Px(host, x, y) != want)
          ++off;
      }
    s += off == 0 ? "large title as drawn\n" : std::to_string(off) + " pixels of the large title amiss\n";
    std::string misplaced;
    for (const Picture& pic : pictures)
      for (int j = 0; j < static_cast<int>(pic.picture->size()) / pic.w; ++j)
        for (int i = 0; i < pic.w; ++i)
          if (Px(host, pic.x + i, pic.y + j) != (*pic.picture)[static_cast<size_t>(j * pic.w + i)] &&
              !OnDot(host, pic.x + i, pic.y + j) && misplaced.find(std::to_string(pic.x)) == std::string::npos)
            misplaced += " (" + std::to_string(pic.x) + ", " + std::to_string(pic.y) + ")";
    s += misplaced.empty() ? "pictures in place" : "pictures amiss at" + misplaced;
    if (tracks.size() == 1) {
      std::string amiss;
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
          if (inText(c, r)) continue;
          const TextCell& cell = gScreen.surface.text[static_cast<size_t>(r)][static_cast<size_t>(c)];
          const auto dot = dots.find({c, r});
          bool ok = dot == dots.end() ? cell.byte == ' ' : cell.byte == 0xA5 && cell.colour == dot->second;
          // Shown too, where the large title's strokes leave it room.
          bool inked = false;
          for (int y = r * kCellHeight; y < (r + 1) * kCellHeight; ++y)
            for (int x = c * kCellWidth; x < (c + 1) * kCellWidth; ++x) inked = inked || OnDot(host, x, y);
          if (dot != dots.end() && !(r >= 2 && r <= 4 && c >= 15 && c <= 69)) ok = ok && inked;
          if (!ok) amiss += " (" + std::to_string(c) + ", " + std::to_string(r) + ")";
        }
      s += amiss.empty() ? "\nstar dots as drawn" : "\nstar dots amiss at" + amiss;
    }
    tracks.back().See(host.NowMicros(), s);
  };
  std::vector<int64_t> keyUs;
  ASSERT_EQ(Play(host, p,
                 [&] {
                   if (static_cast<int>(keyUs.size()) < p.titleScreens) keyUs.push_back((host.NowMillis() + 50) * kMs);
                 }),
            0);
  ASSERT_EQ(p.titleScreens, 2);
  ASSERT_EQ(keyUs.size(), 2u);
  ASSERT_EQ(tracks.size(), 2u);
  for (size_t t = 0; t < tracks.size(); ++t) {
    SCOPED_TRACE(t == 0 ? "the first title screen" : "the title screen after a game");
    const auto& changes = tracks[t].changes;
    size_t shown = 0;
    while (shown < changes.size() && changes[shown].value != expected(t == 0)) ++shown;
    ASSERT_LT(shown, changes.size()) << "never shown whole; last seen:\n"
                                     << (changes.empty() ? "" : changes.back().value);
    // It stays until the mode's key, and goes with it.
    ASSERT_LT(shown + 1, changes.size());
    EXPECT_TRUE(At(changes[shown + 1].us, keyUs[t]));
  }
}

}  // namespace
