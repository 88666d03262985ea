// The visible timeline of whole scripted games: every present of the headless
// host with its virtual time, its changed rectangle and what it showed, held
// against the times, places and colours the game is meant to keep. One test a
// screen, each driven by a table.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "screen/display.h"
#include "screen/graphics.h"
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
      if (n < 8) colours.insert(n); else stray = true;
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

bool WholeWindowIs(const HeadlessHost& h, uint32_t colour) {
  for (uint32_t p : h.lastFrame)
    if (p != colour) return false;
  return true;
}

std::string FullWidth(const std::string& ascii) { return SjisToUtf8(ToFullWidth(ascii)); }
std::string FullWidthCount(float n) { return SjisToUtf8(ToFullWidth(NumberToText(n))); }

// The status panel's three lines as shown.
std::string Panel(const HeadlessHost& h) {
  return Line(h, 0, 0, 12) + " | " + Line(h, 62, 0, 16) + " | " + Line(h, 62, 1, 16);
}
std::string PanelOf(float ufos, float rockets, float misses) {
  return "ＵＦＯ" + FullWidthCount(ufos) + "/6 | ロケット残数" + FullWidthCount(rockets) + "/5 | 入力ミスの数" +
         FullWidthCount(misses) + "/6";
}

// The game's pictures as its blocks draw them, and the large game-over text
// as the text service draws it, each on black.
struct Pictures {
  std::array<std::vector<uint32_t>, 4> ufo;  // by letter set, 1 to 3
  std::vector<uint32_t> rocketA, rocketB;
  std::vector<uint32_t> gameOver;  // the whole window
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
  struct Band { int from, to, colour; };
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
  return ::testing::AssertionFailure() << "at " << us / 1000.0 << " ms, " << (us - from) / 1000.0
                                       << " ms from the " << from / 1000.0 << " ms asked for";
}
int64_t MsFloor(int64_t us) { return us / kMs * kMs; }

// Texts compared as the player reads them (gtest would escape the UTF-8).
::testing::AssertionResult Same(const std::string& shown, const std::string& expected) {
  if (shown == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "shows \"" << shown << "\"\n  instead of \"" << expected << "\"";
}

// The step interval by UFOs left: 10 x (5 x max(left - 10, 1) + 1) ms.
constexpr std::array<int, 31> kStepMs = {
    0,   60,  60,  60,  60,  60,  60,  60,  60,  60,  60,  // 1-10
    60,  110, 160, 210, 260, 310, 360, 410, 460, 510,      // 11-20
    560, 610, 660, 710, 760, 810, 860, 910, 960, 1010,     // 21-30
};
int StepMs(float ufosLeft) { return kStepMs[static_cast<size_t>(ufosLeft)]; }

// Flame frame k of an interval is due 60 + ceil(k x 200 / 3) ms after it began.
constexpr std::array<int, 16> kFlameDueMs = {60, 127, 194, 260, 327, 394, 460, 527,
                                             594, 660, 727, 794, 860, 927, 994, 1060};

int Play(HeadlessHost& host, ScriptedPlayer& p) {
  Drawn();
  gGame = GameState{};
  p.Attach(host);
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
  bool letterShown = false;   // in its cell, in white
  bool oldPlaceBlank = false; // the rows above it that the UFO left, black
};

struct StepWatch {
  std::vector<Step> steps;
  int ufo = 0;
  bool flying = false;
  void Look(const HeadlessHost& h) {
    const int row = static_cast<int>(gGame.ufoRow);
    if (row < 4) {
      if (flying) ++ufo;
      flying = false;
      return;
    }
    flying = true;
    if (!steps.empty() && steps.back().ufo == ufo && steps.back().row >= row) return;
    Step s{h.NowMicros(), ufo, row, gGame.ufosLeft, ScriptedPlayer::Target()};
    const int x = LaneX(s.letter);
    if (row == 19) {
      if (!RingsShown(h, x + 10, 19 * kCellHeight + 22)) return;
    } else {
      if (!UfoShown(h, static_cast<int>(gGame.letterSet), x, row)) return;
      s.letterShown = Line(h, x / 8, row, 2).starts_with(FullWidth(s.letter) + "/") &&
                      Line(h, x / 8, row, 2).find('7') != std::string::npos && CellColour(x / 8, row) == 7;
      s.oldPlaceBlank = true;
      for (int y = (row - 1) * kCellHeight - 10; y < row * kCellHeight - 10; ++y)
        for (int i = x - 8; i <= x + 24; ++i) s.oldPlaceBlank = s.oldPlaceBlank && IsBlack(Px(h, i, y));
    }
    steps.push_back(s);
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
  host.logPresents = true;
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
    int cx, cy;
    bool landing;
    int64_t keyUs = -1;
    float ufos = 0, rockets = 0;  // the panel's counts after it
    Track<int> state;             // 0 neither, 1 the rings, 2 the black disc
    int64_t ringsUs = -1, discUs = -1;
    std::vector<std::pair<int, int>> rim;
    std::vector<uint32_t> rimShown;
    bool rimNotTurnedWhite = true;  // no ring beyond radius 36
    bool rimKept = true;            // no disc beyond radius 36
    int rimChecked = 0;
  };
  std::vector<Explosion> explosions;
  float ufos = 30, rockets = 3;

  HeadlessHost host;
  host.logPresents = true;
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
      explosions.push_back({c.what, x + 10, 19 * kCellHeight + 22, true});
      u.stage = 1;
    } else if (gGame.ufoRow >= c.row) {
      ufos -= 1;
      explosions.push_back({c.what, x + 10, c.row * kCellHeight + 22, false, (h.NowMillis() + 40) * kMs});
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
      const int state =
          RingsShown(host, e.cx, e.cy) ? 1 : DiscShown(host, e.cx, e.cy, e.landing ? kH - 1 : 339) ? 2 : 0;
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

}  // namespace
