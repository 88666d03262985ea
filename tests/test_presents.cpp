// What a present sends: each changed part on its own, the parts of one frame
// as several rectangles that the host sees as one frame; and the flame
// frames, which put the flame's box alone and leave the same pixels as whole
// rockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/lifecycle.h"
#include "screen/present.h"
#include "shell/game.h"
#include "tests/support/harness.h"

namespace {

bool Same(const host::Rect& a, const host::Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Gives failure messages a readable list: a rectangle {10, 10, 5, 5} becomes "10,10 5x5; ", and an
// empty list becomes an empty string.
std::string Show(const std::vector<host::Rect>& rects) {
  std::string s;
  for (const host::Rect& r : rects)
    s += std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h) + "; ";
  return s;
}

// The two corners passed to DrawLine are both part of the box, hence the -1: {10, 10, 5, 5} covers
// columns and rows 10 to 14.
void Fill(const host::Rect& r, int colour) {
  DrawLine(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.w - 1),
           static_cast<float>(r.y + r.h - 1), 0, colour);
}

TEST(Presents, ChangesFarApartAreRectanglesOfTheirOwnInOneFrame) {
  struct Case {
    std::string what;
    std::vector<host::Rect> drawn;
    std::vector<host::Rect> sent;
  };
  // The expected parts are matched by index, so their order counts: the box at row 10 comes before
  // the one at row 200 although it was drawn second. In "a pixel apart" the boxes cover columns 10
  // to 29 and 31 to 50, and the single part spans 10 to 50, which is 41 wide.
  const std::vector<Case> cases = {
      {"one box", {{10, 10, 5, 5}}, {{10, 10, 5, 5}}},
      {"two far apart", {{300, 200, 5, 5}, {10, 10, 5, 5}}, {{10, 10, 5, 5}, {300, 200, 5, 5}}},
      {"overlapping", {{10, 10, 20, 20}, {20, 20, 20, 20}}, {{10, 10, 30, 30}}},
      {"a pixel apart", {{10, 10, 20, 20}, {31, 10, 20, 20}}, {{10, 10, 41, 20}}},
      {"a beam above a flame", {{100, 40, 3, 300}, {106, 372, 13, 12}}, {{100, 40, 3, 300}, {106, 372, 13, 12}}},
      {"eight flames in a row",
       {{66, 372, 13, 12}, {130, 372, 13, 12}, {194, 372, 13, 12}, {258, 372, 13, 12},
        {386, 372, 13, 12}, {450, 372, 13, 12}, {514, 372, 13, 12}, {578, 372, 13, 12}},
       {{66, 372, 13, 12}, {130, 372, 13, 12}, {194, 372, 13, 12}, {258, 372, 13, 12},
        {386, 372, 13, 12}, {450, 372, 13, 12}, {514, 372, 13, 12}, {578, 372, 13, 12}}},
      // One part marked around both (a box drawn black on black first): the
      // comparison still finds two places, rows apart.
      {"far apart inside one marked box", {{0, 0, 640, 432}, {10, 10, 5, 5}, {300, 200, 5, 5}},
       {{10, 10, 5, 5}, {300, 200, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    RunHeadless(host, [&] {
      // Clearing and presenting first gives a settled baseline, so the next present holds only the
      // boxes of this case. Logging starts after it, which makes entry 0 the frame under test.
      ClearScreen();
      PresentNow();
      host.logPresents = true;
      const int frames = host.presentCount, sentParts = host.presentedParts;
      // Only a first box 640 wide is drawn in colour 0. It touches the whole window without
      // changing a pixel, while the boxes after it use 12 and do differ.
      for (size_t i = 0; i < c.drawn.size(); ++i) Fill(c.drawn[i], i == 0 && c.drawn[i].w == 640 ? 0 : 12);
      PresentNow();
      ASSERT_EQ(host.presentLog.size(), 1u);
      const std::vector<host::Rect>& parts = host.presentLog[0].parts;
      EXPECT_EQ(parts.size(), c.sent.size()) << Show(parts);
      // The smaller of the two sizes bounds the loop, so a wrong number of parts is reported above
      // without reading past either list.
      for (size_t i = 0; i < std::min(parts.size(), c.sent.size()); ++i)
        EXPECT_TRUE(Same(parts[i], c.sent[i])) << Show(parts);
      // Two counters tell frames from rectangles: two boxes far apart raise presentCount by 1 and
      // presentedParts by 2.
      EXPECT_EQ(host.presentCount, frames + 1) << "one frame";
      EXPECT_EQ(host.presentedParts, sentParts + static_cast<int>(c.sent.size()));
      EXPECT_EQ(host.lastFrame, gScreen.surface.screen);
      PresentNow();
      EXPECT_EQ(host.presentLog.size(), 1u) << "nothing left to send";
    });
  }
}

TEST(Presents, OnPresentSeesAFrameOnceWhole) {
  HeadlessHost host;
  int seen = 0;
  bool wholeWhenSeen = false;
  // The check runs inside the callback because a comparison after PresentNow could not tell
  // whether the frame was already complete when the callback ran.
  host.onPresent = [&](const uint32_t*) {
    ++seen;
    wholeWhenSeen = host.lastFrame == gScreen.surface.screen;
  };
  RunHeadless(host, [&] {
    ClearScreen();
    PresentNow();
    // The baseline present may have called the callback too, so the count restarts here.
    seen = 0;
    Fill({10, 10, 5, 5}, 12);
    Fill({500, 400, 5, 5}, 12);
    PresentNow();
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(wholeWhenSeen);
  });
}

// --- the flame frames ------------------------------------------------------

struct Planes {
  std::vector<uint32_t> plane, screen;
  bool operator==(const Planes&) const = default;
};
// Returns copies, so a snapshot keeps its pixels while later drawing changes the surface.
Planes Now() { return {gScreen.surface.plane, gScreen.surface.screen}; }

// The rocket row as PutBlock of the whole rockets leaves it.
void PutWholeRockets() {
  for (int lane = 1; lane <= 8; ++lane) {
    // The picture's left edge lies 8 pixels left of the lane's x. With both corners included, x to
    // x + 32 and 340 to 388 make 33 x 49 pixels.
    const int x = static_cast<int>(gGame.laneX[static_cast<size_t>(lane)]) - 8;
    PutBlock(x, 340, x + 32, 388, gGame.rocketFrame == 1 ? gGame.rocketPicA : gGame.rocketPicB, 0);
  }
}

// The game's tables and pictures on a cleared screen, the rockets shown.
void SetUpRocketRow() {
  // MakePictures draws on the window, so the clear has to follow it. The closing present leaves
  // nothing pending, and a test's next present then carries only its own changes.
  gGame = GameState{};
  InitTables();
  MakePictures();
  ClearScreen();
  gGame.rocketFrame = 1;
  DrawRocketRow();
  PresentNow();
}

TEST(FlameFrames, TheFlameBoxIsWhereTheTwoPicturesDiffer) {
  HeadlessHost host;
  RunHeadless(host, [&] {
    SetUpRocketRow();
    const BlockBox b = gGame.flameBox;
    ASSERT_GT(b.w, 0);
    // The limit is a quarter of the picture: 33 * 49 / 4 is 404 in whole numbers.
    EXPECT_LT(b.w * b.h, 33 * 49 / 4) << "a small box: " << b.x << "," << b.y << " " << b.w << "x" << b.h;
    // Both pictures side by side: equal outside the box, and each edge of
    // the box holds a pixel that differs.
    ClearScreen();
    PutBlock(0, 0, 32, 48, gGame.rocketPicA, 0);
    PutBlock(100, 0, 132, 48, gGame.rocketPicB, 0);
    bool top = false, bottom = false, left = false, right = false;
    for (int y = 0; y < 49; ++y) {
      for (int x = 0; x < 33; ++x) {
        const bool differs = PlanePixel(x, y) != PlanePixel(100 + x, y);
        // The box is relative to the picture's top left corner. Picture A stands at 0,0, so window
        // coordinates compare with it directly.
        const bool inside = x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
        if (!inside) {
          EXPECT_FALSE(differs) << x << "," << y;
        }
        // These four flags catch a box that is too large, as the check above catches one that is
        // too small.
        top = top || (differs && y == b.y);
        bottom = bottom || (differs && y == b.y + b.h - 1);
        left = left || (differs && x == b.x);
        right = right || (differs && x == b.x + b.w - 1);
      }
    }
    EXPECT_TRUE(top && bottom && left && right);
  });
}

TEST(FlameFrames, AFlameFrameSendsTheEightBoxesAndLeavesWholeRocketsPixels) {
  HeadlessHost host;
  RunHeadless(host, [&] {
    SetUpRocketRow();
    const BlockBox b = gGame.flameBox;
    host.logPresents = true;
    // Starting from frame 1, five flips show the second picture three times and the first twice,
    // so both directions are covered.
    for (int frame = 0; frame < 5; ++frame) {
      SCOPED_TRACE("flip " + std::to_string(frame));
      gGame.rocketFrame = -gGame.rocketFrame;
      DrawRocketRow();
      PresentNow();
      ASSERT_EQ(host.presentLog.size(), static_cast<size_t>(frame + 1));
      const std::vector<host::Rect>& parts = host.presentLog.back().parts;
      ASSERT_EQ(parts.size(), 8u) << Show(parts);
      for (size_t lane = 1; lane <= 8; ++lane) {
        const host::Rect& r = parts[lane - 1];
        const int x = static_cast<int>(gGame.laneX[lane]) - 8;
        // A part may be smaller than the flame box but must not reach beyond it. Parts are
        // expected in lane order, with lane 1 at index 0.
        EXPECT_TRUE(r.x >= x + b.x && r.x + r.w <= x + b.x + b.w && r.y >= 340 + b.y && r.y + r.h <= 340 + b.y + b.h)
            << "lane " << lane << ": " << Show({r});
      }
      const Planes drawn = Now();
      PutWholeRockets();
      EXPECT_TRUE(Now() == drawn) << "whole rockets put over it change nothing";
    }
  });
}

TEST(FlameFrames, ARocketDrawnOverIsPutWholeAgain) {
  struct Case {
    std::string what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*draw)();
  };
  const std::vector<Case> cases = {
      {"a box across its body", [] { DrawLine(120, 350, 150, 352, 0, 9); }},
      {"a box inside its flame", [] { DrawLine(132, 375, 134, 377, 0, 9); }},
      {"a disc over it", [] { DrawCircle(136, 360, 30, 0, 1.0f, 0, 0, true); }},
      {"text over it", [] { LocateCursor(0, 15, 20); PrintText(Text("##")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost host;
    RunHeadless(host, [&] {
      SetUpRocketRow();
      // No present comes between the damage and the flip, so DrawRocketRow has to cope with
      // drawing that was never sent.
      c.draw();
      gGame.rocketFrame = -gGame.rocketFrame;
      DrawRocketRow();
      const Planes drawn = Now();
      // Whatever the damage left outside the rocket rectangles is in both snapshots, so a mismatch
      // can only come from within them.
      PutWholeRockets();
      EXPECT_TRUE(Now() == drawn) << "the rocket is whole again";
    });
  }
}

}  // namespace
