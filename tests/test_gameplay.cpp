// The gameplay routines one at a time, on the tables and pictures of the real
// start-up: lanes, the choice and flight of UFOs, landings, shots, the
// explosion, the rocket row, the ground and the stars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "screen/text.h"
#include "shell/game.h"
#include "tests/support/harness.h"

namespace {

const uint32_t kBlack = Rgb(0, 0, 0);

// The start-up's tables and pictures, then the start values of a game, then
// `body`; everything on a fresh headless host.
void WithGame(HeadlessHost& host, const std::function<void()>& body) {
  const int code = RunHeadless(host, [&] {
    gGame = GameState{};
    InitTables();
    MakePictures();
    LoadLetterSets();
    ClearScreen(0, 0);
    SetGameStartValues();
    body();
  });
  ASSERT_EQ(code, 0);
}

// The block a rectangle of the graphics plane holds now.
BlockArray Capture(int x1, int y1, int x2, int y2) {
  BlockArray a;
  a.Dimension(4800);
  GetBlock(x1, y1, x2, y2, a);
  return a;
}

const BlockArray& PictureOfSet(int set) {
  return set == 1 ? gGame.ufoPic1 : set == 2 ? gGame.ufoPic2 : gGame.ufoPic3;
}

std::string CurrentLetter() {
  return gGame.letters[static_cast<size_t>(gGame.letterSet)][static_cast<size_t>(gGame.letterIndex)];
}

// A UFO of the given letter on its way at a row, drawn as the flight draws it.
void PlaceUfo(int set, int index, int row) {
  gGame.letterSet = static_cast<float>(set);
  gGame.letterIndex = static_cast<float>(index);
  gGame.ufoColumn = gGame.laneX[static_cast<size_t>(LaneOf(CurrentLetter()))] / 8;
  gGame.ufoRow = static_cast<float>(row);
  const int x = static_cast<int>(gGame.ufoColumn * 8);
  PutBlock(x - 8, row * 18 - 10, x + 24, row * 18 + 22, PictureOfSet(set), 0);
  SetColor(0, 7);
  LocateCursor(0, x / 8, row);
  PrintText(ToFullWidth(CurrentLetter()));
}

TEST(Lanes, EveryLetterHasTheLaneOfTheFingerThatTypesIt) {
  const std::map<int, std::string> lanes = {{1, "AQZ"}, {2, "SWX"},    {3, "DEC"}, {4, "FGRTVB"},
                                            {5, "HJYUNM"}, {6, "KI"}, {7, "LO"},  {8, "P"}};
  int letters = 0;
  for (const auto& [lane, set] : lanes) {
    for (char c : set) {
      EXPECT_EQ(LaneOf(std::string(1, c)), lane) << c;
      ++letters;
    }
  }
  EXPECT_EQ(letters, 26);
  for (const char* other : {"", "a", "1", " ", "AB", "\x1b"}) EXPECT_EQ(LaneOf(other), 0) << other;
}

// Many new UFOs in one mode: (set, position, x) of each, in order.
struct Chosen {
  int set, index, x;
  std::string letter;
};

std::vector<Chosen> ChooseUfos(int mode, int count) {
  std::vector<Chosen> out;
  HeadlessHost host;
  WithGame(host, [&] {
    gGame.challengeMode = mode == 4 ? 1 : 0;
    if (mode != 4) gGame.letterSet = static_cast<float>(mode);
    for (int i = 0; i < count; ++i) {
      gGame.ufoRow = 3;
      StepUfo();
      out.push_back({static_cast<int>(gGame.letterSet), static_cast<int>(gGame.letterIndex),
                     static_cast<int>(gGame.ufoColumn * gGame.cellWidth), CurrentLetter()});
    }
  });
  return out;
}

class NewUfos : public ::testing::TestWithParam<int> {};

TEST_P(NewUfos, FlyAboveTheirLaneAndNeverRepeatAPosition) {
  const int mode = GetParam();
  const std::vector<Chosen> ufos = ChooseUfos(mode, 2000);
  ASSERT_EQ(ufos.size(), 2000u);
  const std::map<std::string, int> expectedX = {
      {"A", 64},  {"Q", 64},  {"Z", 64},  {"S", 128}, {"W", 128}, {"X", 128}, {"D", 192},
      {"E", 192}, {"C", 192}, {"F", 256}, {"G", 256}, {"R", 256}, {"T", 256}, {"V", 256},
      {"B", 256}, {"H", 384}, {"J", 384}, {"Y", 384}, {"U", 384}, {"N", 384}, {"M", 384},
      {"K", 448}, {"I", 448}, {"L", 512}, {"O", 512}, {"P", 576}};
  const std::map<int, int> sizes = {{1, 9}, {2, 10}, {3, 7}};
  std::set<std::string> seen;
  for (size_t i = 0; i < ufos.size(); ++i) {
    const Chosen& u = ufos[i];
    if (mode != 4) { ASSERT_EQ(u.set, mode); }
    ASSERT_GE(u.index, 1);
    ASSERT_LE(u.index, sizes.at(u.set));
    ASSERT_EQ(expectedX.count(u.letter), 1u) << "letter " << u.letter;
    ASSERT_EQ(u.x, expectedX.at(u.letter)) << u.letter;
    ASSERT_NE(u.x, 320);
    // Not the same position as the UFO before, in any set.
    if (i > 0) { ASSERT_NE(u.index, ufos[i - 1].index) << "UFO " << i; }
    seen.insert(u.letter);
  }
  const size_t letters = mode == 4 ? 26 : static_cast<size_t>(sizes.at(mode));
  EXPECT_EQ(seen.size(), letters);
}

INSTANTIATE_TEST_SUITE_P(Modes, NewUfos, ::testing::Values(1, 2, 3, 4),
                         [](const auto& p) { return "Mode" + std::to_string(p.param); });

TEST(NewUfos, ChallengeDrawsTheUpperRowAboutHalfTheTime) {
  const std::vector<Chosen> ufos = ChooseUfos(4, 4000);
  std::map<int, int> perSet;
  for (const Chosen& u : ufos) ++perSet[u.set];
  // One fixed sequence: the bounds are loose, but a wrong formula falls outside.
  EXPECT_NEAR(perSet[2] / 4000.0, 0.5, 0.05);
  EXPECT_NEAR(perSet[1] / 4000.0, 0.25, 0.05);
  EXPECT_NEAR(perSet[3] / 4000.0, 0.25, 0.05);
}

TEST(NewUfos, EndPositionsOfASetAreHalfAsLikely) {
  const std::vector<Chosen> ufos = ChooseUfos(1, 4000);
  std::map<int, int> perIndex;
  for (const Chosen& u : ufos) ++perIndex[u.index];
  // A and L come half as often as each of the seven letters between them.
  const double inner = (perIndex[2] + perIndex[3] + perIndex[4] + perIndex[5] + perIndex[6] +
                        perIndex[7] + perIndex[8]) / 7.0;
  EXPECT_NEAR(perIndex[1] / inner, 0.5, 0.15);
  EXPECT_NEAR(perIndex[9] / inner, 0.5, 0.15);
}

TEST(StepUfo, DrawsTheSetsPictureAndTheLetterOnTheNextRow) {
  HeadlessHost host;
  WithGame(host, [&] {
    for (int set = 1; set <= 3; ++set) {
      ClearScreen(0, 0);
      gGame.challengeMode = 0;
      gGame.letterSet = static_cast<float>(set);
      gGame.ufoRow = 3;
      StepUfo();
      ASSERT_EQ(gGame.ufoRow, 4);
      const int x = static_cast<int>(gGame.ufoColumn * 8);
      // The picture fills (x - 8, 62) to (x + 24, 94).
      EXPECT_EQ(Capture(x - 8, 62, x + 24, 94).elements, PictureOfSet(set).elements) << "set " << set;
      const Text full = ToFullWidth(CurrentLetter());
      EXPECT_EQ(TextCells(x / 8, 4, 2), SjisToUtf8(full));
      EXPECT_EQ(CellColour(x / 8, 4), 7);

      // One row down: the picture moves 18 pixels, the square above is blank again.
      StepUfo();
      ASSERT_EQ(gGame.ufoRow, 5);
      EXPECT_EQ(Capture(x - 8, 80, x + 24, 112).elements, PictureOfSet(set).elements);
      for (int y = 62; y < 80; ++y)
        for (int px = x - 8; px <= x + 24; ++px) ASSERT_EQ(PlanePixel(px, y), kBlack) << px << "," << y;
      EXPECT_EQ(TextCells(x / 8, 5, 2), SjisToUtf8(full));
    }
  });
}

TEST(StepUfo, AUfoLivesSixteenStepsAndItsLandingCostsARocket) {
  HeadlessHost host;
  std::vector<float> rows;
  int beepsBeforeLanding = 0;
  WithGame(host, [&] {
    gGame.letterSet = 1;
    DrawRocketRow();
    for (int step = 1; step <= 15; ++step) {
      StepUfo();
      rows.push_back(gGame.ufoRow);
    }
    beepsBeforeLanding = host.beepCount;
    EXPECT_EQ(gGame.rocketsLeft, 3);
    StepUfo();  // draws it on row 19 and lands it
    rows.push_back(gGame.ufoRow);
  });
  std::vector<float> expected;
  for (int r = 4; r <= 18; ++r) expected.push_back(static_cast<float>(r));
  expected.push_back(3);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(beepsBeforeLanding, 0);
  EXPECT_EQ(host.beepCount, 2) << "two explosions, one beep each";
  EXPECT_EQ(gGame.rocketsLeft, 2);
  EXPECT_EQ(TextCells(74, 0, 4), "　２");
  // The black discs took the whole rocket of the lane; the others stand.
  const int x = static_cast<int>(gGame.ufoColumn * 8);
  for (int y = 340; y <= 388; y += 4)
    for (int px = x - 8; px <= x + 24; px += 4) ASSERT_EQ(PlanePixel(px, y), kBlack) << px << "," << y;
  const int other = x == 64 ? 576 : 64;
  EXPECT_EQ(Capture(other - 8, 340, other + 24, 388).elements, gGame.rocketPicA.elements);
}

// The frame shown during a shot's 100 ms pause (presented before the sleep).
struct ShotFrame {
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * host::kWidth + x)]; }
};

// Presented frames that show a red pixel at (x, y).
std::function<void(const uint32_t*)> KeepFramesWithRedAt(int x, int y, std::vector<ShotFrame>& out) {
  return [&out, x, y](const uint32_t* p) {
    if (p[y * host::kWidth + x] == kGraphicsColours[5])
      out.push_back({std::vector<uint32_t>(p, p + host::kWidth * host::kHeight)});
  };
}

TEST(FireShot, TheTargetLetterHitsWhereverTheUfoIs) {
  for (int row : {4, 7, 17, 18}) {
    HeadlessHost host;
    std::vector<ShotFrame> frames;
    bool keysLeft = true;
    int beamX = 0;
    WithGame(host, [&] {
      DrawRocketRow();
      PlaceUfo(1, 7, row);  // J, lane 5
      beamX = 384 + 9;
      host.onPresent = KeepFramesWithRedAt(beamX, 340, frames);
      // Stars in row 2 at the right, and keys waiting: the hit clears both.
      LocateCursor(0, 64, 2);
      PrintText("**************");
      PutKeyCode('K');
      PutKeyCode('J');
      gGame.key = "J";
      JudgeKey();
      host.onPresent = nullptr;
      keysLeft = KeyWaiting();
    });
    SCOPED_TRACE("row " + std::to_string(row));
    ASSERT_FALSE(frames.empty()) << "no frame showed the beam";
    const ShotFrame& f = frames.front();
    // From the rocket's nose to 2 pixels below the UFO; on row 18 that lies
    // below the nose, and the box reaches down to it.
    const int top = row * 18 + 24;
    for (int x = beamX - 1; x <= beamX + 1; ++x) {
      EXPECT_EQ(f.At(x, 340), kGraphicsColours[5]);
      EXPECT_EQ(f.At(x, top), kGraphicsColours[5]);
    }
    if (top < 340) {
      EXPECT_NE(f.At(beamX, top - 1), kGraphicsColours[5]);
      EXPECT_NE(f.At(beamX - 2, 300), kGraphicsColours[5]);
      EXPECT_NE(f.At(beamX + 2, 300), kGraphicsColours[5]);
    } else {
      EXPECT_NE(f.At(beamX, 339), kGraphicsColours[5]);
      EXPECT_NE(f.At(beamX, top + 1), kGraphicsColours[5]);
    }
    EXPECT_EQ(gGame.keyLane, 5);
    EXPECT_EQ(gGame.shotTopY, static_cast<float>(top));
    EXPECT_EQ(gGame.ufoRow, 3);
    EXPECT_EQ(gGame.hitFlag, 0);
    EXPECT_EQ(gGame.ufosLeft, 29);
    EXPECT_EQ(gGame.missCount, 0);
    EXPECT_EQ(host.beepCount, 2) << "the beam and the explosion";
    EXPECT_FALSE(keysLeft) << "keys typed before a hit are thrown away";
    EXPECT_EQ(gGame.key, "");
    EXPECT_EQ(TextCells(64, 2, 14), std::string(14, ' '));
    EXPECT_EQ(TextCells(6, 0, 6), "　２９");
    // The beam is black again, and the rocket row shows its first frame.
    EXPECT_EQ(PlanePixel(beamX, std::min(top, 339)), kBlack);
    EXPECT_EQ(Capture(384 - 8, 340, 384 + 24, 388).elements, gGame.rocketPicA.elements);
  }
}

struct MissCase {
  const char* name;
  const char* key;
  int lane;
};

class FireShotMiss : public ::testing::TestWithParam<MissCase> {};

// H when the UFO carries J (same lane), Q in the home-row practice (not in the set).
TEST_P(FireShotMiss, AnyOtherLetterIsAnInputMissWithABeamToTheTop) {
  const MissCase& c = GetParam();
  HeadlessHost host;
  std::vector<ShotFrame> frames;
  const int beamX = static_cast<int>(64 * c.lane + (c.lane >= 5 ? 64 : 0)) + 9;
  bool keysLeft = false;
  WithGame(host, [&] {
    PlaceUfo(1, 7, 6);  // J
    host.onPresent = KeepFramesWithRedAt(beamX, 339, frames);
    PutKeyCode('K');
    gGame.key = c.key;
    JudgeKey();
    host.onPresent = nullptr;
    keysLeft = KeyWaiting();
  });
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front().At(beamX, 46), kGraphicsColours[5]);
  EXPECT_NE(frames.front().At(beamX, 45), kGraphicsColours[5]);
  EXPECT_EQ(gGame.keyLane, c.lane);
  EXPECT_EQ(gGame.shotTopY, 46);
  EXPECT_EQ(gGame.missCount, 1);
  EXPECT_EQ(gGame.ufoRow, 6) << "the UFO flies on";
  EXPECT_EQ(gGame.ufosLeft, 30);
  EXPECT_EQ(gGame.hitFlag, 0);
  EXPECT_EQ(host.beepCount, 1);
  EXPECT_TRUE(keysLeft) << "keys waiting after a miss are judged later";
  EXPECT_EQ(TextCells(74, 1, 4), "　１");
  // Black from the rocket's nose to y 46: it took whatever it crossed.
  for (int y = 46; y <= 340; ++y) ASSERT_EQ(PlanePixel(beamX, y), kBlack) << y;
}

INSTANTIATE_TEST_SUITE_P(Keys, FireShotMiss,
                         ::testing::Values(MissCase{"SameLaneOtherLetter", "H", 5},
                                           MissCase{"LetterOutsideTheSet", "Q", 1},
                                           MissCase{"FarLane", "P", 8}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FireShot, WithNoUfoOnItsWayALetterFiresToTheTopAndCountsNothing) {
  // Both the last UFO's own letter and any other letter.
  for (const char* key : {"J", "A"}) {
    HeadlessHost host;
    std::vector<ShotFrame> frames;
    const int beamX = (std::string(key) == "J" ? 384 : 64) + 9;
    WithGame(host, [&] {
      gGame.letterSet = 1;
      gGame.letterIndex = 7;  // the last UFO carried J
      gGame.ufoColumn = 48;
      gGame.ufoRow = 3;
      host.onPresent = KeepFramesWithRedAt(beamX, 339, frames);
      gGame.key = key;
      JudgeKey();
      host.onPresent = nullptr;
    });
    SCOPED_TRACE(key);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().At(beamX, 46), kGraphicsColours[5]);
    EXPECT_NE(frames.front().At(beamX, 45), kGraphicsColours[5]);
    EXPECT_EQ(gGame.shotTopY, 46);
    EXPECT_EQ(gGame.missCount, 0);
    EXPECT_EQ(gGame.ufosLeft, 30);
    EXPECT_EQ(gGame.rocketsLeft, 3);
    EXPECT_EQ(gGame.ufoRow, 3);
    EXPECT_EQ(gGame.hitFlag, 0);
    EXPECT_EQ(host.beepCount, 1) << "the beam's beep, no explosion";
    EXPECT_EQ(TextRow(0), "") << "the status panel is not redrawn";
    EXPECT_EQ(PlanePixel(beamX, 200), kBlack);
  }
}

TEST(DrawExplosion, RingsInRedYellowAndWhiteThenBlackDiscs) {
  HeadlessHost host;
  std::vector<ShotFrame> frames;
  int64_t start = 0, end = 0;
  WithGame(host, [&] {
    // A white field to see the discs on, and the rockets in their second frame.
    DrawLine(150, 100, 400, 300, 0, 15, 2);
    gGame.rocketFrame = -1;
    DrawRocketRow();
    gGame.ufoColumn = 32;  // x 256
    gGame.ufoRow = 10;     // centre (266, 202)
    host.onPresent = [&](const uint32_t* p) {
      frames.push_back({std::vector<uint32_t>(p, p + host::kWidth * host::kHeight)});
    };
    start = host.NowMillis();
    DrawExplosion();
    end = host.NowMillis();
    host.onPresent = nullptr;
  });
  ASSERT_FALSE(frames.empty());
  // The frame shown during the 80 ms pause: ring r passes through (266 + r, 202).
  const ShotFrame& f = frames.front();
  for (int r = 1; r <= 36; ++r) {
    const int colour = r <= 15 ? 5 : r <= 29 ? 13 : 15;
    EXPECT_EQ(f.At(266 + r, 202), kGraphicsColours[static_cast<size_t>(colour)]) << "ring " << r;
    EXPECT_EQ(f.At(266 - r, 202), kGraphicsColours[static_cast<size_t>(colour)]) << "ring " << r;
  }
  EXPECT_EQ(f.At(266 + 37, 202), kGraphicsColours[15]);
  // Afterwards: black within 36 pixels, the white field beyond.
  for (int r = 0; r <= 36; ++r) {
    ASSERT_EQ(PlanePixel(266 + r, 202), kBlack) << r;
    ASSERT_EQ(PlanePixel(266, 202 - r), kBlack) << r;
  }
  EXPECT_EQ(PlanePixel(266 + 38, 202), kGraphicsColours[15]);
  EXPECT_EQ(PlanePixel(266, 202 + 38), kGraphicsColours[15]);
  EXPECT_EQ(gGame.rocketFrame, 1);
  EXPECT_EQ(Capture(64 - 8, 340, 64 + 24, 388).elements, gGame.rocketPicA.elements);
  EXPECT_EQ(host.beepCount, 1);
  EXPECT_GE(end - start, 80);
  EXPECT_LT(end - start, 100);
}

TEST(DrawRocketRow, ShowsTheFrameOfRocketFrameInEveryLane) {
  HeadlessHost host;
  std::vector<std::vector<int16_t>> a, b;
  WithGame(host, [&] {
    gGame.rocketFrame = 1;
    DrawRocketRow();
    for (int lane = 1; lane <= 8; ++lane) {
      const int x = static_cast<int>(gGame.laneX[static_cast<size_t>(lane)]);
      a.push_back(Capture(x - 8, 340, x + 24, 388).elements);
    }
    gGame.rocketFrame = -1;
    DrawRocketRow();
    for (int lane = 1; lane <= 8; ++lane) {
      const int x = static_cast<int>(gGame.laneX[static_cast<size_t>(lane)]);
      b.push_back(Capture(x - 8, 340, x + 24, 388).elements);
    }
    // Nothing at the screen's centre lane.
    EXPECT_EQ(PlanePixel(320, 360), kBlack);
  });
  ASSERT_NE(gGame.rocketPicA.elements, gGame.rocketPicB.elements);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(a[i], gGame.rocketPicA.elements) << "lane " << i + 1;
    EXPECT_EQ(b[i], gGame.rocketPicB.elements) << "lane " << i + 1;
  }
}

TEST(DrawGround, ADomeFromY400ToTheBottomEdge) {
  HeadlessHost host;
  WithGame(host, [&] { DrawGround(); });
  const uint32_t cyan = kGraphicsColours[11];
  EXPECT_EQ(PlanePixel(320, 400), cyan);
  EXPECT_EQ(PlanePixel(320, 399), kBlack);
  EXPECT_EQ(PlanePixel(320, 431), cyan);
  EXPECT_EQ(PlanePixel(110, 431), cyan);
  EXPECT_EQ(PlanePixel(530, 431), cyan);
  EXPECT_EQ(PlanePixel(80, 431), kBlack);
  EXPECT_EQ(PlanePixel(560, 431), kBlack);
  EXPECT_EQ(PlanePixel(320, 300), kBlack);
  // Centred on x 320: on each row the dome spans 320 +- the circle's
  // half-width through the pixel centres, sqrt(840^2 - (1240 - y - 0.5)^2),
  // to a pixel.
  for (int y : {400, 401, 410, 431}) {
    int left = 0, right = host::kWidth - 1;
    while (left < host::kWidth && PlanePixel(left, y) != cyan) ++left;
    while (right >= 0 && PlanePixel(right, y) != cyan) --right;
    const double dy = 1240.0 - (y + 0.5);
    const double half = std::sqrt(840.0 * 840.0 - dy * dy);
    EXPECT_NEAR(left, 320 - half, 1.0) << "row " << y;
    EXPECT_NEAR(right, 320 + half, 1.0) << "row " << y;
    EXPECT_LE(std::abs((left + right) - 640), 1) << "row " << y;
  }
}

TEST(DrawStars, OneHundredAndTwentyDotsFromTheRandomSequence) {
  HeadlessHost host;
  struct Dot {
    int column, row, colour;
  };
  std::vector<Dot> expected;
  WithGame(host, [&] {
    const uint32_t state = gScreen.randomState;
    for (int i = 0; i < 120; ++i) {
      const float c = FloorValue(Random(1) * 78 + 0.5f);
      const float r = FloorValue(Random(1) * 16 + 0.5f) + 2;
      const float k = FloorValue(Random(1) * 1 + 0.5f) + 6;
      expected.push_back({static_cast<int>(c), static_cast<int>(r), static_cast<int>(k)});
    }
    gScreen.randomState = state;
    DrawStars();
  });
  std::map<std::pair<int, int>, int> last;
  for (const Dot& d : expected) {
    ASSERT_GE(d.column, 0);
    ASSERT_LE(d.column, 78);
    ASSERT_GE(d.row, 2);
    ASSERT_LE(d.row, 18);
    last[{d.column, d.row}] = d.colour;
  }
  int dots = 0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const auto cell = gScreen.surface.text[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const auto it = last.find({c, r});
      if (it == last.end()) {
        ASSERT_EQ(cell.byte, ' ') << c << "," << r;
      } else {
        ++dots;
        EXPECT_EQ(cell.byte, 0xA5) << "the half-width middle dot at " << c << "," << r;
        EXPECT_EQ(cell.colour, it->second);
      }
    }
  EXPECT_EQ(dots, static_cast<int>(last.size()));
  EXPECT_GT(dots, 100);
}

}  // namespace
