// The picture set: three UFOs and a rocket in two frames, captured once at
// start-up and left on the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "shell/game.h"
#include "tests/support/harness.h"

namespace {

constexpr int kW = 640, kH = 432;

struct Rect {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Where MakePictures leaves its pictures.
const Rect kUfo1{50, 20, 33, 33}, kUfo2{100, 120, 33, 33}, kUfo3{540, 180, 33, 33};
const Rect kRocket{120, 360, 33, 49}, kRocketCopy{540, 360, 33, 49};

std::vector<uint32_t> g_plane;  // the graphics plane right after MakePictures

uint32_t At(int x, int y) { return g_plane[static_cast<size_t>(y * kW + x)]; }

class Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HeadlessHost host;
    RunHeadless(host, [] {
      gGame = GameState{};
      MakePictures();
    });
    g_plane = gScreen.surface.plane;
  }
};

// Puts `block` (w x h) at (left, top) on a screen filled with a marker colour
// and returns the w+1 x h+1 pixels from there (one column and row beyond).
std::vector<uint32_t> PutOnMarker(const BlockArray& block, int w, int h, int left, int top) {
  std::vector<uint32_t> out;
  HeadlessHost host;
  RunHeadless(host, [&] {
    ClearScreen();
    DrawLine(0, 0, 639, 431, 0, 9);
    PutBlock(left, top, left + w - 1, top + h - 1, block, 0);
    for (int j = 0; j <= h; ++j)
      for (int i = 0; i <= w; ++i) out.push_back(PlanePixel(left + i, top + j));
  });
  return out;
}

int Count(const Rect& r, uint32_t colour) {
  int n = 0;
  for (int j = 0; j < r.h; ++j)
    for (int i = 0; i < r.w; ++i) n += At(r.x + i, r.y + j) == colour;
  return n;
}

TEST_F(Pictures, PositionsAreRecorded) {
  EXPECT_EQ(gGame.blockElements, 4800.0f);
  EXPECT_EQ(gGame.ufoPic1.elements.size(), 4801u);
  EXPECT_EQ(gGame.rocketPicB.elements.size(), 4801u);
  EXPECT_EQ(gGame.ufoPic1X, 50.0f);
  EXPECT_EQ(gGame.ufoPic1Y, 20.0f);
  EXPECT_EQ(gGame.ufoPic2X, 100.0f);
  EXPECT_EQ(gGame.ufoPic2Y, 120.0f);
  EXPECT_EQ(gGame.ufoPic3X, 540.0f);
  EXPECT_EQ(gGame.ufoPic3Y, 180.0f);
  EXPECT_EQ(gGame.rocketPicX, 120.0f);
  EXPECT_EQ(gGame.rocketPicY, 360.0f);
}

TEST_F(Pictures, BlocksReproduceTheirFullCaptureRectangle) {
  const uint32_t marker = GraphicsColour(9);
  struct Case {
    const BlockArray* block;
    Rect from;
  };
  const Case cases[] = {{&gGame.ufoPic1, kUfo1}, {&gGame.ufoPic2, kUfo2}, {&gGame.ufoPic3, kUfo3},
                        {&gGame.rocketPicA, kRocket}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.x);
    const std::vector<uint32_t> put = PutOnMarker(*c.block, c.from.w, c.from.h, 300, 200);
    int mismatches = 0;
    for (int j = 0; j <= c.from.h; ++j) {
      for (int i = 0; i <= c.from.w; ++i) {
        const uint32_t p = put[static_cast<size_t>(j * (c.from.w + 1) + i)];
        if (i == c.from.w || j == c.from.h) {
          EXPECT_EQ(p, marker) << "beyond the block at " << i << "," << j;
        } else {
          mismatches += p != At(c.from.x + i, c.from.y + j);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  // The UFO body reaches the last column and the last row of its square, so a
  // block one pixel short would show the marker there.
  for (const Rect& r : {kUfo1, kUfo2, kUfo3}) {
    EXPECT_NE(At(r.x + 32, r.y + 8), GraphicsColour(0)) << r.x;
    EXPECT_NE(At(r.x + 16, r.y + 32), GraphicsColour(0)) << r.x;
  }
  // The rocket's last column and row are black background, and still drawn.
  const std::vector<uint32_t> rocket = PutOnMarker(gGame.rocketPicA, 33, 49, 300, 200);
  EXPECT_EQ(rocket[static_cast<size_t>(48 * 34 + 32)], GraphicsColour(0));
  EXPECT_EQ(rocket[static_cast<size_t>(0 * 34 + 32)], GraphicsColour(0));
}

TEST_F(Pictures, BlankPicIsPureBackground) {
  const std::vector<uint32_t> put = PutOnMarker(gGame.blankPic, 33, 33, 50, 20);
  for (int j = 0; j < 33; ++j)
    for (int i = 0; i < 33; ++i) ASSERT_EQ(put[static_cast<size_t>(j * 34 + i)], GraphicsColour(0)) << i << "," << j;
}

TEST_F(Pictures, UfosDifferOnlyInBodyColour) {
  int body = 0, lights = 0, dish = 0;
  for (int j = 0; j < 33; ++j) {
    for (int i = 0; i < 33; ++i) {
      const uint32_t a = At(kUfo1.x + i, kUfo1.y + j);
      const uint32_t b = At(kUfo2.x + i, kUfo2.y + j);
      const uint32_t c = At(kUfo3.x + i, kUfo3.y + j);
      if (a == b && b == c) {
        lights += a == GraphicsColour(5);
        dish += a == GraphicsColour(3);
        EXPECT_TRUE(a == GraphicsColour(0) || a == GraphicsColour(5) || a == GraphicsColour(3))
            << i << "," << j;
      } else {
        ++body;
        EXPECT_EQ(a, GraphicsColour(13)) << i << "," << j;
        EXPECT_EQ(b, GraphicsColour(11)) << i << "," << j;
        EXPECT_EQ(c, GraphicsColour(14)) << i << "," << j;
      }
    }
  }
  EXPECT_GT(body, 200);
  EXPECT_GT(lights, 10);
  EXPECT_GT(dish, 20);
  // A red light in each tip, the blue dish at the bottom centre, the top cut off.
  EXPECT_EQ(At(kUfo1.x + 3, kUfo1.y + 10), GraphicsColour(5));
  EXPECT_EQ(At(kUfo1.x + 29, kUfo1.y + 10), GraphicsColour(5));
  EXPECT_EQ(At(kUfo1.x + 16, kUfo1.y + 28), GraphicsColour(3));
  for (int i = 1; i <= 32; ++i) EXPECT_EQ(At(kUfo1.x + i, kUfo1.y), GraphicsColour(0)) << i;
}

TEST_F(Pictures, UfoLetterWindowIsBlack) {
  for (const Rect& r : {kUfo1, kUfo2, kUfo3}) {
    for (int y = r.y + 12; y <= r.y + 24; ++y)
      for (int x = r.x + 8; x <= r.x + 24; ++x) EXPECT_EQ(At(x, y), GraphicsColour(0)) << x << "," << y;
    // Body around the window on both sides.
    EXPECT_NE(At(r.x + 7, r.y + 18), GraphicsColour(0));
    EXPECT_NE(At(r.x + 25, r.y + 18), GraphicsColour(0));
  }
}

TEST_F(Pictures, NothingLiesOutsideTheCaptureRectangles) {
  const Rect pictures[] = {kUfo1, kUfo2, kUfo3, kRocket, kRocketCopy};
  int drawn = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      bool inside = false;
      for (const Rect& r : pictures) inside = inside || r.Contains(x, y);
      if (inside) {
        drawn += At(x, y) != GraphicsColour(0);
      } else {
        ASSERT_EQ(At(x, y), GraphicsColour(0)) << x << "," << y;
      }
    }
  }
  EXPECT_GT(drawn, 1000);
}

TEST_F(Pictures, BothRocketsOnTheWindowAreIdenticalAndShowTheFlame) {
  for (int j = 0; j < 49; ++j)
    for (int i = 0; i < 33; ++i)
      ASSERT_EQ(At(kRocket.x + i, kRocket.y + j), At(kRocketCopy.x + i, kRocketCopy.y + j)) << i << "," << j;
  const Rect flame{kRocket.x + 12, kRocket.y + 32, 9, 12};
  EXPECT_GT(Count(flame, GraphicsColour(13)), 20);
  EXPECT_GT(Count(flame, GraphicsColour(5)), 5);
  // Rows y+44 to y+48 are background.
  EXPECT_EQ(Count(Rect{kRocket.x, kRocket.y + 44, 33, 5}, GraphicsColour(0)), 33 * 5);
  // Red nose tip, light-grey body, black cuts of the fins, a grey strip.
  EXPECT_EQ(At(kRocket.x + 16, kRocket.y + 1), GraphicsColour(5));
  EXPECT_EQ(At(kRocket.x + 16, kRocket.y + 20), GraphicsColour(14));
  EXPECT_EQ(At(kRocket.x + 6, kRocket.y + 18), GraphicsColour(0));
  EXPECT_EQ(At(kRocket.x + 26, kRocket.y + 18), GraphicsColour(0));
  EXPECT_EQ(At(kRocket.x + 16, kRocket.y + 26), GraphicsColour(1));
  EXPECT_EQ(At(kRocket.x + 16, kRocket.y + 9), GraphicsColour(2));
}

TEST_F(Pictures, SecondRocketFrameHasNoFlame) {
  const std::vector<uint32_t> a = PutOnMarker(gGame.rocketPicA, 33, 49, 10, 10);
  const std::vector<uint32_t> b = PutOnMarker(gGame.rocketPicB, 33, 49, 10, 10);
  int litInA = 0;
  for (int j = 0; j < 49; ++j) {
    for (int i = 0; i < 33; ++i) {
      const size_t k = static_cast<size_t>(j * 34 + i);
      if (j < 32) {
        ASSERT_EQ(b[k], a[k]) << i << "," << j;
      } else {
        ASSERT_EQ(b[k], GraphicsColour(0)) << i << "," << j;
        litInA += a[k] != GraphicsColour(0);
      }
    }
  }
  EXPECT_GT(litInA, 30);  // the flame, and the foot of the nozzle and legs in row 32
}

}  // namespace
