// Graphics primitives and image blocks: the pixel boxes of every shape of the
// UFO and rocket pictures, rounding, clipping, rings, pies, blocks, large text
// and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "tests/support/harness.h"
#include "text/font.h"
#include "text/sjis.h"

namespace {

// Draws shapes, image blocks and large text into the global gScreen and reads the pixels back to
// check bounds, pixel counts, symmetry and clipping. A test starts from a fresh screen through
// Reset, draws, then looks at the graphics plane with Covered, Set, CountSet or Region, and often
// compares the visible screen with the plane. The picture shapes come from tables: CheckShape
// draws an entry through PieAngles and DrawShape and checks it as a slice, a whole ellipse and a
// ring. The large text tests need fonts opened beforehand, and the error tests run the faulty call
// inside a headless host and look for the error number on the text plane.
constexpr int kW = host::kWidth;
constexpr int kH = host::kHeight;
const uint32_t kBlack = Rgb(0, 0, 0);

// The screen is one global object, so without this the pixels, the changed rectangle and the
// minimised flag of an earlier drawing would leak into the next check.
void Reset() { gScreen = ScreenState{}; }

// All four edges are inclusive, so the width is right - left + 1. The default has right below left
// and stands for an empty box, as the box shapes use it for their missing ellipse.
struct Box {
  int left = 0, right = -1, top = 0, bottom = -1;
  bool operator==(const Box&) const = default;
};

// Lets a failed EXPECT_EQ on two boxes print their edges instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "x " << b.left << ".." << b.right << ", y " << b.top << ".." << b.bottom;
}

// Bounds of every graphics-plane pixel that is not black; empty when none.
Box Covered() {
  // Starts inside out, so the first coloured pixel sets all four edges. On a black plane the
  // result stays at left 640, right -1, top 432, bottom -1, which is not equal to a default Box.
  Box b{kW, -1, kH, -1};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (PlanePixel(x, y) != kBlack) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// Black counts as not set, so a shape drawn in black cannot be told from an untouched plane.
// Shapes that are measured are therefore drawn in another colour.
bool Set(int x, int y) { return PlanePixel(x, y) != kBlack; }

int CountSet() {
  int n = 0;
  for (uint32_t p : gScreen.surface.plane) n += p != kBlack;
  return n;
}

using TextPlaneCells = decltype(Surface::text);

// Two text planes are the same when byte, colour and mode agree in every cell; the first
// difference ends the search.
bool SameText(const TextPlaneCells& a, const TextPlaneCells& b) {
  for (size_t r = 0; r < a.size(); ++r)
    for (size_t c = 0; c < a[r].size(); ++c)
      if (a[r][c].byte != b[r][c].byte || a[r][c].colour != b[r][c].colour || a[r][c].mode != b[r][c].mode)
        return false;
  return true;
}

// Holds only if the window was not minimised while drawing, because then the plane changes and the
// screen does not.
void ExpectScreenMatchesPlane() {
  EXPECT_TRUE(gScreen.surface.screen == gScreen.surface.plane) << "screen and plane differ";
}

// --- the shapes of the picture set -------------------------------------------

enum class Form { Box, Ellipse, LowerHalf, UpperHalf, LowerRight, LowerLeft };

// For circles c is the horizontal radius and c * d the vertical one. The UFO's dish has radius 5
// and aspect 0.8, so it reaches 5 pixels sideways and 4 up and down: around (16, 26) the ellipse
// is x 11..21, y 22..30, and its lower half keeps y 26..30.
struct Shape {
  const char* name;
  Form form;
  float a, b, c, d;  // box: corners (a, b)-(c, d); circle: centre (a, b), radius c, aspect d
  Box ellipse;       // the whole ellipse's box (circles only), relative to the origin
  Box covered;       // what the shape itself covers, relative to the origin
};

// Every step of the UFO and rocket figures, relative to the picture's origin.
const Shape kUfoFigure[] = {
    {"ufo 1 body box", Form::Box, 0, 0, 32, 16, {}, {0, 32, 0, 16}},
    {"ufo 2 body ellipse", Form::Ellipse, 16, 8, 16, 1.5f, {0, 32, -16, 32}, {0, 32, -16, 32}},
    {"ufo 3 hollow", Form::Ellipse, 16, 0, 16, 0.6f, {0, 32, -10, 10}, {0, 32, -10, 10}},
    {"ufo 4 left light", Form::Ellipse, 3, 10, 2, 3, {1, 5, 4, 16}, {1, 5, 4, 16}},
    {"ufo 5 right light", Form::Ellipse, 29, 10, 2, 3, {27, 31, 4, 16}, {27, 31, 4, 16}},
    {"ufo 6 dish", Form::LowerHalf, 16, 26, 5, 0.8f, {11, 21, 22, 30}, {11, 21, 26, 30}},
    {"ufo 7 top cut", Form::Box, 1, 1, 32, -18, {}, {1, 32, -18, 1}},
    {"ufo 8 window", Form::Box, 8, 12, 24, 24, {}, {8, 24, 12, 24}},
};

// The left fin shows how the two boxes follow from the numbers: radius 8 with aspect 1.4 gives a
// vertical radius of 11.2, so around (4, 16) the ellipse spans x -4..12, y 5..27. Its lower right
// quarter keeps x 4..12, y 16..27, with the centre row and column included.
const Shape kRocketFigure[] = {
    {"rocket 1 nose", Form::UpperHalf, 16, 16, 4, 4, {12, 20, 0, 32}, {12, 20, 0, 16}},
    {"rocket 2 nose inside", Form::UpperHalf, 16, 16, 3, 4, {13, 19, 4, 28}, {13, 19, 4, 16}},
    {"rocket 3 body", Form::Box, 4, 16, 28, 30, {}, {4, 28, 16, 30}},
    {"rocket 4 body inside", Form::Box, 5, 16, 27, 30, {}, {5, 27, 16, 30}},
    {"rocket 5 left fin", Form::LowerRight, 4, 16, 8, 1.4f, {-4, 12, 5, 27}, {4, 12, 16, 27}},
    {"rocket 6 left cut", Form::LowerRight, 4, 16, 7, 1.4f, {-3, 11, 6, 26}, {4, 11, 16, 26}},
    {"rocket 7 right fin", Form::LowerLeft, 28, 16, 8, 1.4f, {20, 36, 5, 27}, {20, 28, 16, 27}},
    {"rocket 8 right cut", Form::LowerLeft, 28, 16, 7, 1.4f, {21, 35, 6, 26}, {21, 28, 16, 26}},
    {"rocket 9 nozzle", Form::Box, 14, 30, 18, 32, {}, {14, 18, 30, 32}},
    {"rocket 10 left leg", Form::Box, 10, 25, 12, 32, {}, {10, 12, 25, 32}},
    {"rocket 11 right leg", Form::Box, 20, 25, 22, 32, {}, {20, 22, 25, 32}},
    {"rocket 12 middle leg", Form::Box, 15, 22, 17, 32, {}, {15, 17, 22, 32}},
    {"rocket 13 window", Form::UpperHalf, 16, 11, 2, 1.4f, {14, 18, 8, 14}, {14, 18, 8, 11}},
    {"rocket 14 window dot", Form::UpperHalf, 16, 12, 1, 1.4f, {15, 17, 11, 13}, {15, 17, 11, 12}},
    {"rocket 15 flame", Form::LowerHalf, 16, 32, 4, 2.6666667f, {12, 20, 21, 43}, {12, 20, 32, 43}},
    {"rocket 16 flame core", Form::LowerHalf, 16, 32, 2, 3, {14, 18, 26, 38}, {14, 18, 32, 38}},
};

Box Shift(Box b, int x, int y) { return {b.left + x, b.right + x, b.top + y, b.bottom + y}; }

// Draws one shape alone on black, in white so that the black steps show too.
void DrawShape(const Shape& s, float x, float y, float start, float end) {
  // A box ignores start and end. The last argument, 2, asks for the filled form.
  if (s.form == Form::Box) {
    DrawLine(x + s.a, y + s.b, x + s.c, y + s.d, 0, 15, 2);
  } else {
    DrawCircle(x + s.a, y + s.b, s.c, 15, s.d, start, end, true);
  }
}

// Angles are fractions of a full turn, from 0 at 3 o'clock and growing clockwise on the screen,
// where y runs down. So 0 to 0.25 is the lower right quarter and 0.25 to 0.5 the lower left one.
void PieAngles(Form f, float& start, float& end) {
  switch (f) {
    case Form::LowerHalf: start = 0.0f; end = 0.5f; return;
    // The end lies below the start, so the sweep runs on through the full turn and covers the
    // upper half.
    case Form::UpperHalf: start = 0.5f; end = 0.0f; return;
    case Form::LowerRight: start = 0.0f; end = 0.25f; return;
    case Form::LowerLeft: start = 0.25f; end = 0.5f; return;
    // Equal angles of 0 mean the whole ellipse, not an empty slice. Boxes land here too and do not
    // use the values.
    default: start = end = 0.0f; return;
  }
}

// Draws the shape up to three times, each on a fresh screen: as the figure uses it, as the whole
// ellipse and as a ring. Boxes stop after the first pass, and full ellipses skip the second
// because their first pass already drew the whole.
void CheckShape(const Shape& s, int ox, int oy) {
  SCOPED_TRACE(std::string(s.name) + " at (" + std::to_string(ox) + ", " + std::to_string(oy) + ")");
  const float x = static_cast<float>(ox), y = static_cast<float>(oy);
  float start, end;
  PieAngles(s.form, start, end);

  Reset();
  DrawShape(s, x, y, start, end);
  const Box covered = Shift(s.covered, ox, oy);
  EXPECT_EQ(Covered(), covered);
  ExpectScreenMatchesPlane();
  if (s.form == Form::Box) {
    // The bounds alone would miss holes, so the pixel count must equal the area as well. The UFO's
    // body box, 33 by 17 pixels, needs 561.
    EXPECT_EQ(CountSet(), (covered.right - covered.left + 1) * (covered.bottom - covered.top + 1));
    return;
  }

  if (s.form != Form::Ellipse) {
    // The straight edges lie exactly on the centre row (and column).
    const int cx = ox + static_cast<int>(s.a), cy = oy + static_cast<int>(s.b);
    // A slice includes its centre row, so that two halves drawn next to each other leave no gap
    // between them.
    for (int px = covered.left; px <= covered.right; ++px) EXPECT_TRUE(Set(px, cy)) << "row, x " << px;
    if (s.form == Form::LowerRight || s.form == Form::LowerLeft) {
      for (int py = covered.top; py <= covered.bottom; ++py) EXPECT_TRUE(Set(cx, py)) << "column, y " << py;
    }
    // A copy, because the Reset that follows replaces the plane.
    const std::vector<uint32_t> pie = gScreen.surface.plane;

    // The whole ellipse has the stated box and contains the slice.
    Reset();
    // Zero angles in place of the slice's own turn the same shape into its full ellipse.
    DrawShape(s, x, y, 0.0f, 0.0f);
    EXPECT_EQ(Covered(), Shift(s.ellipse, ox, oy));
    for (size_t i = 0; i < pie.size(); ++i) {
      // Fails where the slice has a pixel and the ellipse has none. The reverse is expected, since
      // the slice is the smaller shape.
      ASSERT_TRUE(pie[i] == kBlack || gScreen.surface.plane[i] != kBlack) << "slice pixel outside the ellipse";
    }
  }

  // Its ring has the same box.
  Reset();
  DrawCircle(x + s.a, y + s.b, s.c, 15, s.d, 0.0f, 0.0f, false);
  EXPECT_EQ(Covered(), Shift(s.ellipse, ox, oy));
}

TEST(PictureShapes, UfoFigureBoxesAtEveryUfoOrigin) {
  // None of the origins clips the figure, which reaches from 18 pixels above its origin to 32
  // below and 32 to the right. At (50, 20) the top cut still starts at y 2, and at x 540 the right
  // edge is 572.
  const int origins[][2] = {{50, 20}, {100, 120}, {540, 180}};
  for (const auto& o : origins)
    for (const Shape& s : kUfoFigure) CheckShape(s, o[0], o[1]);
}

TEST(PictureShapes, RocketFigureBoxes) {
  // At y 360 even the full ellipse of the flame, which ends 43 rows below the origin, stops at row
  // 403 and stays on the plane.
  for (const Shape& s : kRocketFigure) CheckShape(s, 120, 360);
}

// --- rounding ----------------------------------------------------------------

TEST(Rounding, NearestWithHalvesToEven) {
  // Exact halves go to the even neighbour, so 10.5 gives 10 but 11.5 gives 12. The values just
  // beside a half catch the shortcut of adding 0.5 and cutting off: 0.49999997 + 0.5 rounds to 1.0
  // in float and would give 1. The last two rows are the largest float below 2^31 and the smallest
  // int itself.
  const struct { float v; int want; } cases[] = {
      {10.5f, 10}, {11.5f, 12}, {29.6000004f, 30}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2},
      {0.49999997f, 0}, {-0.49999997f, 0}, {2.5000002f, 3}, {-7.6f, -8}, {0.0f, 0},
      {2147483520.0f, 2147483520}, {-2147483648.0f, std::numeric_limits<int>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.v), c.want) << c.v;
}

// --- boxes -------------------------------------------------------------------

TEST(FilledBox, CornersInAnyOrderAndRounded) {
  // The edges are rounded one by one, halves to even: 10.5, 11.5, 12.5 and 13.5 become 10, 12, 12
  // and 14. Clipping comes out as the cut box, so -50..3 leaves 0..3, and 600..900 leaves
  // 600..639.
  const struct { float x1, y1, x2, y2; Box want; } cases[] = {
      {50, 20, 82, 36, {50, 82, 20, 36}},
      {82, 36, 50, 20, {50, 82, 20, 36}},
      {51, 21, 82, 2, {51, 82, 2, 21}},
      {82, 2, 51, 21, {51, 82, 2, 21}},
      {10.5f, 11.5f, 12.5f, 13.5f, {10, 12, 12, 14}},
      {7, 7, 7, 7, {7, 7, 7, 7}},
      {-50, -50, 3, 2, {0, 3, 0, 2}},
      {600, 400, 900, 1000, {600, 639, 400, 431}},
  };
  for (const auto& c : cases) {
    Reset();
    DrawLine(c.x1, c.y1, c.x2, c.y2, 0, 13);
    EXPECT_EQ(Covered(), c.want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(CountSet(), (c.want.right - c.want.left + 1) * (c.want.bottom - c.want.top + 1));
    ExpectScreenMatchesPlane();
  }
}

TEST(FilledBox, WholeClientAreaAndBeyond) {
  Reset();
  // The far corner lies beyond the last pixel, (639, 431). The changed rectangle must still be 640
  // by 432 and not grow with the corner.
  DrawLine(0, 0, 640, 480, -1, 14);
  for (uint32_t p : gScreen.surface.plane) ASSERT_EQ(p, GraphicsColour(14));
  ExpectScreenMatchesPlane();
  const host::Rect d = gScreen.surface.dirty;
  EXPECT_TRUE(d.x == 0 && d.y == 0 && d.w == kW && d.h == kH) << d.x << "," << d.y << " " << d.w << "x" << d.h;
}

TEST(FilledBox, OutsideTheClientAreaDrawsNothing) {
  Reset();
  // The three boxes miss the plane by a single pixel: one ends at x -1, one starts at x 640 and
  // one at y 432. An edge test that is off by one would draw a line and mark a changed rectangle.
  DrawLine(-100, -100, -1, 500, 0, 15);
  DrawLine(640, 0, 900, 431, 0, 15);
  DrawLine(0, 432, 639, 800, 0, 15);
  EXPECT_EQ(CountSet(), 0);
  EXPECT_TRUE(gScreen.surface.dirty.Empty());
}

TEST(Drawing, ColoursComeFromTheGraphicsTable) {
  for (int n = 0; n < 16; ++n) {
    Reset();
    DrawLine(0, 0, 0, 0, 0, n);
    DrawCircle(10, 10, 2, n, 1, 0, 0, true);
    EXPECT_EQ(PlanePixel(0, 0), kGraphicsColours[static_cast<size_t>(n)]) << n;
    EXPECT_EQ(PlanePixel(10, 10), kGraphicsColours[static_cast<size_t>(n)]) << n;
  }
  EXPECT_EQ(kGraphicsColours[5], Rgb(255, 0, 0));  // 5 is a red shape, not cyan text
}

TEST(Drawing, MarksTheChangedRectangleAndLeavesTheTextPlane) {
  Reset();
  gScreen.surface.text[2][3].byte = 'Q';
  gScreen.surface.text[2][3].colour = 6;
  // A copy taken before any drawing, to show at the end that no primitive wrote to the text plane.
  const auto textBefore = gScreen.surface.text;
  DrawCircle(100, 40, 10, 9, 1, 0, 0, true);
  const host::Rect d = gScreen.surface.dirty;
  // The circle covers x 90..110 and y 30..50, so the rectangle must reach past 110 and 50, to the
  // exclusive ends 111 and 51. It may be larger than that, but not smaller.
  EXPECT_LE(d.x, 90);
  EXPECT_LE(d.y, 30);
  EXPECT_GE(d.x + d.w, 111);
  EXPECT_GE(d.y + d.h, 51);
  // This box passes over the marked cell: row 2, column 3 lies at x 24..31, y 36..53, with cells
  // of 8 by 18 pixels.
  DrawLine(0, 0, 200, 100, 0, 4);
  BlockArray a;
  a.Dimension(4800);
  GetBlock(0, 0, 32, 32, a);
  PutBlock(40, 0, 72, 32, a);
  EXPECT_TRUE(SameText(gScreen.surface.text, textBefore));
}

TEST(Drawing, WhileMinimisedOnlyThePlaneChanges) {
  Reset();
  gScreen.surface.minimised = true;
  DrawLine(10, 10, 20, 20, 0, 15);
  DrawCircle(100, 100, 20, 5, 1, 0, 0.5f, true);
  EXPECT_EQ(PlanePixel(15, 15), GraphicsColour(15));
  // The centre is (100, 100) and the slice is the lower half, so y 110 lies inside it.
  EXPECT_EQ(PlanePixel(100, 110), GraphicsColour(5));
  for (uint32_t p : gScreen.surface.screen) ASSERT_EQ(p, kBlack);
}

// --- circles -----------------------------------------------------------------

std::vector<std::pair<int, int>> SetPixels() {
  std::vector<std::pair<int, int>> v;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (Set(x, y)) v.emplace_back(x, y);
  return v;
}

TEST(Circle, SmallAndTallBoxes) {
  // The edges are centre minus and plus radius, each rounded with halves to even. For centre
  // (100.5, 300) and radius 2.5 that is 98 and 103 across, six pixels wide, and 297.5 and 302.5
  // down, which become 298 and 302.
  const struct { float cx, cy, r, aspect; Box want; } cases[] = {
      {50, 50, 1, 1, {49, 51, 49, 51}},            // radius 1: 3 x 3
      {100, 100, 16, 1.5f, {84, 116, 76, 124}},    // 33 x 49
      {66, 20, 16, 0.6f, {50, 82, 10, 30}},
      {200, 200, 0, 1, {200, 200, 200, 200}},      // a single pixel
      {300, 100, 5, 0, {295, 305, 100, 100}},      // flat: one row
      {100.5f, 300, 2.5f, 1, {98, 103, 298, 302}}, // even width
      {400, 300.5f, 3, 1.5f, {397, 403, 296, 305}},
  };
  for (const auto& c : cases) {
    for (bool filled : {true, false}) {
      Reset();
      DrawCircle(c.cx, c.cy, c.r, 15, c.aspect, 0, 0, filled);
      EXPECT_EQ(Covered(), c.want) << c.cx << "," << c.cy << " r " << c.r << " aspect " << c.aspect
                                   << (filled ? " filled" : " ring");
      ExpectScreenMatchesPlane();
    }
  }
}

TEST(Circle, SymmetricAboutTheBoxCentreLines) {
  const struct { float cx, cy, r, aspect; } cases[] = {
      {320, 216, 36, 1}, {100, 100, 16, 1.5f}, {200, 50, 16, 0.6f}, {300, 300, 2, 3},
      {400, 200, 5, 0.8f}, {500, 100, 4, 2.6666667f}, {100.5f, 300, 2.5f, 1}, {250, 250.5f, 7.5f, 0.5f},
      {320, 216, 150, 0.3f},
  };
  for (const auto& c : cases) {
    for (bool filled : {true, false}) {
      Reset();
      DrawCircle(c.cx, c.cy, c.r, 15, c.aspect, 0, 0, filled);
      const Box b = Covered();
      const auto pixels = SetPixels();
      ASSERT_FALSE(pixels.empty());
      for (auto [x, y] : pixels) {
        // The mirror of x is left + right - x, which also works when the centre falls between two
        // pixels. In a box of 98..103, column 98 pairs with 103 and 100 with 101.
        ASSERT_TRUE(Set(b.left + b.right - x, y)) << "left-right mirror of " << x << "," << y;
        ASSERT_TRUE(Set(x, b.top + b.bottom - y)) << "top-bottom mirror of " << x << "," << y;
      }
      // Touches the middle of each edge.
      const int midX = (b.left + b.right) / 2, midY = (b.top + b.bottom) / 2;
      // For an even width midX is the left one of the two middle columns, and by the symmetry
      // checked above the other one is set too.
      EXPECT_TRUE(Set(midX, b.top) && Set(midX, b.bottom) && Set(b.left, midY) && Set(b.right, midY));
    }
  }
}

TEST(Circle, RingKeepsTheInsideAndABlackDiscErasesIt) {
  Reset();
  DrawLine(250, 150, 390, 280, 0, 9);
  DrawCircle(320, 216, 30, 5, 1, 0, 0, false);
  const uint32_t red = GraphicsColour(5), green = GraphicsColour(9);
  // Inside the ring the box is untouched; the ring is thin.
  EXPECT_EQ(PlanePixel(320, 216), green);
  EXPECT_EQ(PlanePixel(320 + 27, 216), green);
  EXPECT_EQ(PlanePixel(320, 216 - 27), green);
  EXPECT_EQ(PlanePixel(320 + 30, 216), red);
  EXPECT_EQ(PlanePixel(320 - 30, 216), red);
  EXPECT_EQ(PlanePixel(320, 216 + 30), red);
  int ring = 0;
  for (uint32_t p : gScreen.surface.plane) ring += p == red;
  EXPECT_GT(ring, 150);  // about 2 pi 30
  EXPECT_LT(ring, 260);

  // The ring is closed: from the centre, the outside cannot be reached.
  std::vector<bool> seen(static_cast<size_t>(kW * kH), false);
  // A flood fill in four directions from the centre. It does not step diagonally, so ring pixels
  // that touch only at their corners still count as closed.
  std::vector<std::pair<int, int>> todo{{320, 216}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    // Must come before the index is worked out: a negative x would otherwise name a pixel of the
    // row above, or lie outside the vector.
    if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
    const size_t at = static_cast<size_t>(y * kW + x);
    // A pixel can be on the stack several times, since neighbours are pushed unchecked. Dropping
    // those already seen is what makes the loop end.
    if (seen[at] || PlanePixel(x, y) == red) continue;
    seen[at] = true;
    // The ring reaches 30 pixels from the centre, so a pixel found 31 away must have come through
    // a gap.
    ASSERT_LT(std::abs(x - 320), 31) << "leak at " << x << "," << y;
    ASSERT_LT(std::abs(y - 216), 31) << "leak at " << x << "," << y;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }

  // The black disc of the same radius must cover all of the ring's pixels, on the plane and on the
  // screen.
  DrawCircle(320, 216, 30, 0, 1, 0, 0, true);
  for (uint32_t p : gScreen.surface.plane) ASSERT_NE(p, red);
  for (uint32_t p : gScreen.surface.screen) ASSERT_NE(p, red);
  EXPECT_EQ(PlanePixel(320, 216), kBlack);
  EXPECT_EQ(PlanePixel(250, 150), green);  // outside the disc the box stays
}

// The rows of recent sizes are kept: a size draws the same pixels whether it
// is kept, kept under another size's turned box, or let go long ago.
TEST(Circle, ASizeDrawsTheSameWhateverWasDrawnBefore) {
  auto ring = [](float r, float aspect) {
    Reset();
    DrawCircle(320, 216, r, 15, aspect, 0, 0, false);
    return std::vector<uint32_t>(gScreen.surface.plane);
  };
  // The two sizes are each other's box turned by 90 degrees: radius 20 with aspect 1.5 spans 41 by
  // 61 pixels, radius 30 with aspect 2/3 spans 61 by 41. If one were mistaken for the other, the
  // comparison would fail.
  const std::vector<uint32_t> tall = ring(20, 1.5f), wide = ring(30, 2.0f / 3.0f);
  // Measures the wide ring, the last one drawn: 320 +- 30 across and 216 +- 20 down.
  ASSERT_EQ(Covered(), (Box{290, 350, 196, 236}));
  // The first round redraws sizes used a moment ago; the second does so after a hundred other
  // sizes have been drawn in between.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(ring(20, 1.5f) == tall) << "round " << round;
    EXPECT_TRUE(ring(30, 2.0f / 3.0f) == wide) << "round " << round;
    for (int r = 1; r <= 100; ++r) ring(static_cast<float>(r), 1);
  }
}

TEST(Circle, AnExplosionIsWipedByItsDiscs) {
  Reset();
  for (int r = 1; r <= 36; ++r) DrawCircle(330, 364, static_cast<float>(r), r < 16 ? 5 : r < 30 ? 13 : 15, 1, 0, 0, false);
  EXPECT_EQ(Covered(), (Box{294, 366, 328, 400}));
  // A ring pixel that no disc covers would stay behind as a coloured speck after the explosion, so
  // the count must be exactly 0.
  for (int r = 1; r <= 36; ++r) DrawCircle(330, 364, static_cast<float>(r), 0, 1, 0, 0, true);
  EXPECT_EQ(CountSet(), 0);
}

TEST(Pie, AnglesOfOneAreZero) {
  auto pixels = [](float start, float end) {
    Reset();
    DrawCircle(200, 200, 20, 15, 0.8f, start, end, true);
    return gScreen.surface.plane;
  };
  EXPECT_TRUE(pixels(0.5f, 1.0f) == pixels(0.5f, 0.0f));
  EXPECT_TRUE(pixels(0.0f, 1.0f) == pixels(0.0f, 0.0f));
  EXPECT_TRUE(pixels(1.0f, 1.0f) == pixels(0.0f, 0.0f));
  // Guards the three checks above, which would also pass if the angles were ignored altogether.
  EXPECT_FALSE(pixels(0.0f, 0.5f) == pixels(0.0f, 0.0f));
}

TEST(Pie, HalvesShareTheCentreRowAndMakeTheWhole) {
  Reset();
  DrawCircle(200, 200, 20, 15, 1, 0, 0.5f, true);
  const std::vector<uint32_t> lower = gScreen.surface.plane;
  EXPECT_EQ(Covered(), (Box{180, 220, 200, 220}));
  Reset();
  DrawCircle(200, 200, 20, 15, 1, 0.5f, 0, true);
  const std::vector<uint32_t> upper = gScreen.surface.plane;
  EXPECT_EQ(Covered(), (Box{180, 220, 180, 200}));
  Reset();
  DrawCircle(200, 200, 20, 15, 1, 0, 0, true);
  // Compares in both directions: the whole may have no pixel that both halves lack, and the halves
  // none that the whole lacks. Row 200 belongs to both halves.
  for (size_t i = 0; i < lower.size(); ++i)
    ASSERT_EQ(gScreen.surface.plane[i] != kBlack, lower[i] != kBlack || upper[i] != kBlack) << i;
}

TEST(Pie, ThreeQuartersLeaveTheUpperRightQuarter) {
  Reset();
  // Clockwise from 3 o'clock, three quarters sweep the lower right, the lower left and then the
  // upper left.
  DrawCircle(300, 200, 30, 15, 1, 0, 0.75f, true);
  EXPECT_FALSE(Set(310, 190));  // upper right: not swept
  EXPECT_TRUE(Set(290, 190));
  EXPECT_TRUE(Set(310, 210));
  EXPECT_TRUE(Set(290, 210));
  EXPECT_TRUE(Set(300, 200));
  EXPECT_EQ(Covered(), (Box{270, 330, 170, 230}));
  // Quarter from 12 o'clock round to 3 o'clock: only the upper right.
  Reset();
  DrawCircle(300, 200, 30, 15, 1, 0.75f, 0, true);
  EXPECT_EQ(Covered(), (Box{300, 330, 170, 200}));
}

// --- the ground and huge shapes ------------------------------------------------

TEST(Ground, ADomeFromRow400) {
  Reset();
  // The centre lies far below the window, at y 1240. The top of the circle is 1240 - 840 = 400, so
  // just the 32 rows from 400 to 431 can be seen.
  DrawCircle(320, 1240, 840, 11, 1, 0.5f, 1, true);
  EXPECT_EQ(Covered().top, 400);
  EXPECT_EQ(Covered().bottom, 431);
  int previousWidth = 0;
  for (int y = 400; y < kH; ++y) {
    int first = -1, last = -1, count = 0;
    for (int x = 0; x < kW; ++x)
      if (PlanePixel(x, y) == GraphicsColour(11)) {
        if (first < 0) first = x;
        last = x;
        ++count;
      }
    ASSERT_GT(count, 0) << y;
    // With a gap inside the row the count would be smaller than the distance from the first to the
    // last pixel.
    EXPECT_EQ(count, last - first + 1) << "one span in row " << y;
    EXPECT_EQ(first + last, 640) << "centred in row " << y;
    EXPECT_GE(count, previousWidth) << y;
    previousWidth = count;
    if (y == 431) {
      // On row 431 the distance to the centre is 809, and the half-width is sqrt(840^2 - 809^2),
      // about 226. So the row runs from about 320 - 226 = 94 to 320 + 226 = 546.
      EXPECT_NEAR(first, 94, 2);
      EXPECT_NEAR(last, 546, 2);
    }
  }
  ExpectScreenMatchesPlane();
}

// Shapes far bigger than the window draw exactly their visible part (what
// that costs is measured in bench/bench_graphics.cpp).
TEST(Ground, HugeShapesDrawTheirVisiblePart) {
  Reset();
  DrawCircle(320, 216, 1e7f, 15, 1, 0, 0, false);  // the ring lies far outside
  EXPECT_EQ(CountSet(), 0);
  DrawCircle(320, 216, 1e7f, 3, 1, 0, 0, true);
  for (uint32_t p : gScreen.surface.plane) ASSERT_EQ(p, GraphicsColour(3));
  Reset();
  // The quarter's corner is at (320, 216), so the huge slice fills what lies right of and below
  // that point and leaves the rest black.
  DrawCircle(320, 216, 1e7f, 15, 1, 0, 0.25f, true);
  EXPECT_TRUE(Set(639, 431));
  EXPECT_TRUE(Set(330, 216));
  EXPECT_FALSE(Set(300, 300));
  EXPECT_FALSE(Set(330, 200));
  // Aspect 2 makes the vertical radius 2e9, which still fits in 32 bits. The left edge is at 5e8 -
  // 1e9 = -5e8, so the window lies well inside the left half.
  DrawCircle(5e8f, 216, 1e9f, 15, 2, 0.25f, 0.75f, true);  // its left half covers the window
  EXPECT_EQ(PlanePixel(0, 0), GraphicsColour(15));
  EXPECT_EQ(PlanePixel(639, 431), GraphicsColour(15));
  DrawLine(-1e9f, -1e9f, 1e9f, 1e9f, 0, 2);
  EXPECT_EQ(PlanePixel(0, 0), GraphicsColour(2));
}

// --- image blocks --------------------------------------------------------------

void DrawTestPicture(int x, int y) {
  // The picture fills 33 by 49 pixels. It has marks at its first corner and, through the last box,
  // at its far corner (x + 32, y + 48), so a copy that loses a row or column at either end shows.
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  DrawLine(fx, fy, fx + 32, fy + 16, 0, 13);
  DrawCircle(fx + 3, fy + 10, 2, 5, 3, 0, 0, true);
  DrawCircle(fx + 16, fy + 26, 5, 3, 0.8f, 0, 0.5f, true);
  // Has to follow the body box, since it cuts the black window out of the body's lower rows.
  DrawLine(fx + 8, fy + 12, fx + 24, fy + 24, 0, 0);
  DrawLine(fx + 30, fy + 40, fx + 32, fy + 48, 0, 1);
}

// Takes a width and a height, not a second corner. Pixel (i, j) of the region is at index j * w +
// i, which later comparisons rely on.
std::vector<uint32_t> Region(int left, int top, int w, int h) {
  std::vector<uint32_t> v;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) v.push_back(PlanePixel(left + i, top + j));
  return v;
}

TEST(Blocks, PutBackReproducesThePixelsAnywhere) {
  Reset();
  DrawTestPicture(120, 360);
  BlockArray pic;
  pic.Dimension(4800);
  const std::vector<uint32_t> before = gScreen.surface.plane;
  const std::vector<uint32_t> screenBefore = gScreen.surface.screen;
  GetBlock(152, 408, 120, 360, pic);  // corners in any order
  // Capturing only reads, so neither the plane nor the screen may differ afterwards.
  EXPECT_TRUE(gScreen.surface.plane == before);
  EXPECT_TRUE(gScreen.surface.screen == screenBefore);

  PutBlock(120, 360, 152, 408, pic);
  EXPECT_TRUE(gScreen.surface.plane == before) << "put back at its place changes nothing";

  const std::vector<uint32_t> original = Region(120, 360, 33, 49);
  // Cleared so that the rectangle checked below comes from the next put alone.
  gScreen.surface.dirty = {};
  PutBlock(540, 360, 572, 408, pic, 0);
  EXPECT_TRUE(Region(540, 360, 33, 49) == original);
  ExpectScreenMatchesPlane();
  const host::Rect d = gScreen.surface.dirty;
  EXPECT_TRUE(d.x <= 540 && d.y <= 360 && d.x + d.w >= 573 && d.y + d.h >= 409);

  // Beyond the right and bottom edges the block is cut off.
  PutBlock(620, 400, 652, 448, pic);
  // From (620, 400) there is room for 20 columns and 32 rows. The index still steps by 33 per row,
  // because the saved picture keeps its full width.
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 20; ++i)
      ASSERT_EQ(PlanePixel(620 + i, 400 + j), original[static_cast<size_t>(j * 33 + i)]);
}

TEST(Blocks, ABlackBlockErasesThePictureButNotTheText) {
  Reset();
  BlockArray blank;
  blank.Dimension(4800);
  // Captured while the plane is still black, which makes it an eraser of 33 by 33 pixels.
  GetBlock(1, 1, 33, 33, blank);
  DrawTestPicture(50, 20);
  gScreen.surface.text[1][8].byte = 'U';  // a letter over the picture's window
  const auto text = gScreen.surface.text;
  ASSERT_GT(CountSet(), 100);
  PutBlock(50, 20, 82, 52, blank);
  for (int y = 20; y <= 52; ++y)
    for (int x = 50; x <= 82; ++x) {
      ASSERT_EQ(PlanePixel(x, y), kBlack) << x << "," << y;
      // The letter's cell lies under the block, yet the screen shows black there: the put paints
      // over the drawn letter while the text plane keeps its character.
      ASSERT_EQ(ScreenPixel(x, y), kBlack) << x << "," << y;
    }
  EXPECT_TRUE(SameText(gScreen.surface.text, text));
}

// A block put back where another was leaves alone the rows the two share,
// as long as nothing else drew there since. Whatever came between the two
// puts, the second leaves exactly its own pixels, on the plane and on screen.
TEST(Blocks, PuttingBackOverAnotherBlockAlwaysLeavesExactlyTheNewOne) {
  // The action between the two puts receives both arrays, because some cases capture into one of
  // them again or put one once more.
  struct Case {
    const char* between;
    std::function<void(BlockArray& a, BlockArray& b)> act;
  };
  const Case cases[] = {
      {"nothing", [](BlockArray&, BlockArray&) {}},
      {"a box over a shared row", [](BlockArray&, BlockArray&) { DrawLine(125, 365, 140, 366, 0, 5); }},
      {"a box just beside", [](BlockArray&, BlockArray&) { DrawLine(153, 360, 160, 400, 0, 5); }},
      {"text over it", [](BlockArray&, BlockArray&) {
         // Column 15, row 20 starts at (120, 360), the block's own corner, so the letters are
         // drawn right over its first rows.
         LocateCursor(0, 15, 20);
         PrintText(SJ("ＡＢ"));
       }},
      {"a repaint", [](BlockArray&, BlockArray&) { RepaintWindow(); }},
      {"a clear", [](BlockArray&, BlockArray&) { ClearScreen(0, 0); }},
      {"drawing while minimised", [](BlockArray&, BlockArray&) {
         // Changes the plane but not the screen, so afterwards the two differ inside the block.
         // The second put must bring both to the new picture.
         gScreen.surface.minimised = true;
         DrawLine(120, 360, 152, 370, 0, 9);
         gScreen.surface.minimised = false;
       }},
      {"the first array captured anew", [](BlockArray& a, BlockArray&) {
         DrawLine(300, 100, 340, 140, 0, 12);
         // The array now holds another picture than the one it put on the screen, so its contents
         // no longer tell which pixels are there.
         GetBlock(300, 100, 332, 148, a);
       }},
      {"the second array captured anew", [](BlockArray&, BlockArray& b) {
         DrawLine(300, 100, 340, 140, 0, 12);
         // Here the picture to put has changed, so rows that were equal in the two arrays before
         // may now differ.
         GetBlock(300, 100, 332, 148, b);
       }},
      {"the first put again half a row off", [](BlockArray& a, BlockArray&) { PutBlock(121, 360, 153, 408, a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.between);
    Reset();
    // Two pictures that share their upper rows, as the rocket's two do.
    DrawTestPicture(120, 360);
    BlockArray a, b;
    a.Dimension(4800);
    b.Dimension(4800);
    GetBlock(120, 360, 152, 408, a);
    // Blackens rows 392 to 408, so the second picture differs from the first in that lower part
    // and shares rows 360 to 391.
    DrawLine(120, 392, 152, 408, 0, 0);
    GetBlock(120, 360, 152, 408, b);
    // The second round starts with the second picture already in place, and with any array that
    // the action captured anew still changed.
    for (int round = 0; round < 2; ++round) {
      PutBlock(120, 360, 152, 408, a);
      c.act(a, b);
      PutBlock(120, 360, 152, 408, b);
      BlockArray shown;
      shown.Dimension(4800);
      // Reads the result back into a fresh array, so a single comparison with b covers the whole
      // block.
      GetBlock(120, 360, 152, 408, shown);
      ASSERT_EQ(shown.elements, b.elements) << "plane, round " << round;
      for (int y = 360; y <= 408; ++y)
        for (int x = 120; x <= 152; ++x) ASSERT_EQ(ScreenPixel(x, y), PlanePixel(x, y)) << x << "," << y;
    }
  }
}

TEST(Blocks, BeyondThePlaneIsBlack) {
  Reset();
  DrawLine(0, 0, 639, 431, 0, 15);
  BlockArray pic;
  pic.Dimension(4800);
  // Only 10 columns (630..639) and 12 rows (420..431) of this block lie on the plane.
  GetBlock(630, 420, 662, 452, pic);
  // Recolours the plane, so that white pixels found afterwards can only come from the block.
  DrawLine(0, 0, 639, 431, 0, 4);
  PutBlock(0, 0, 32, 32, pic);
  for (int y = 0; y <= 32; ++y)
    for (int x = 0; x <= 32; ++x)
      ASSERT_EQ(PlanePixel(x, y), (x < 10 && y < 12) ? GraphicsColour(15) : kBlack) << x << "," << y;
  EXPECT_EQ(PlanePixel(33, 0), GraphicsColour(4));
}

TEST(Blocks, CapacityAtThirtyTwoBitsPerPixel) {
  // 40 + 4 * 3 + h * 4 * w bytes: a 33 x 49 block needs 6,520 bytes, 3,260 elements.
  const struct { int w, h; int elements; } fits[] = {{33, 49, 3260}, {33, 33, 2204}, {1, 1, 28}, {33, 49, 4801}};
  for (const auto& c : fits) {
    Reset();
    BlockArray a;
    // Dimension takes the highest index, and counting starts at 0, hence the - 1. A 33 by 33 block
    // needs 52 + 33 * 33 * 4 = 4408 bytes, which is 2204 elements of two bytes.
    a.Dimension(c.elements - 1);
    // An array that is too small ends in error 5, so reaching the end of the loop shows that the
    // exact size is enough.
    GetBlock(10, 10, 10 + c.w - 1, 10 + c.h - 1, a);
    PutBlock(100, 100, 100 + c.w - 1, 100 + c.h - 1, a);
  }
}

// --- large text ------------------------------------------------------------------

class SymbolText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string problem;
    // Opens the fonts once for the suite and skips that if they are open already. The outcome is
    // stored for SetUp to report.
    fontsOk = FontsOpen() || OpenFonts(problem);
    fontProblem = problem;
  }
  void SetUp() override {
    // A fatal failure here keeps the test body from running without fonts.
    ASSERT_TRUE(fontsOk) << fontProblem;
    Reset();
  }
  // Static, because googletest creates a new fixture object for each test while the fonts are
  // opened once.
  static inline bool fontsOk = false;
  static inline std::string fontProblem;
};

TEST_F(SymbolText, GameOverAtThreeTimesCoversItsCells) {
  DrawSymbolText(140, 160, SJ("ゲームオーバー"), 3, 3, 5);
  const Box b = Covered();
  // A full-width cell is 16 by 18 pixels, so three times the size gives 48 by 54. Seven of them
  // from (140, 160) end at x 140 + 336 - 1 = 475 and y 160 + 54 - 1 = 213.
  EXPECT_GE(b.left, 140);
  EXPECT_LE(b.right, 475);
  EXPECT_GE(b.top, 160);
  EXPECT_LE(b.bottom, 213);
  // Seven cells of 48 pixels, each with glyph pixels in red.
  for (int c = 0; c < 7; ++c) {
    int n = 0;
    for (int y = 160; y <= 213; ++y)
      for (int x = 140 + 48 * c; x < 140 + 48 * (c + 1); ++x) n += PlanePixel(x, y) == GraphicsColour(5);
    EXPECT_GT(n, 30) << "cell " << c;
  }
  for (uint32_t p : gScreen.surface.plane) ASSERT_TRUE(p == kBlack || p == GraphicsColour(5));
  ExpectScreenMatchesPlane();
}

TEST_F(SymbolText, HalfAndFullWidthAdvances) {
  // "A" (8 x 2), "Ａ" (16 x 2), "A": the third glyph starts at 100 + 16 + 32.
  DrawSymbolText(100.5f, 100, SJ("AＡA"), 2, 2, 13);  // 100.5 rounds to 100
  const std::vector<uint32_t> all = gScreen.surface.plane;
  Reset();
  DrawSymbolText(100, 100, SJ("A"), 2, 2, 13);
  const Box first = Covered();
  // Without this check a blank plane would pass the four limits below, since Covered then returns
  // left 640 and right -1.
  ASSERT_LE(first.left, first.right);
  EXPECT_GE(first.left, 100);
  EXPECT_LE(first.right, 115);
  EXPECT_GE(first.top, 100);
  EXPECT_LE(first.bottom, 135);
  // The same glyph 48 pixels further right, and the full-width one in between.
  for (int y = 100; y < 136; ++y)
    for (int x = 100; x < 116; ++x) {
      const bool a = PlanePixel(x, y) != kBlack;
      ASSERT_EQ(all[static_cast<size_t>(y * kW + x)] != kBlack, a);
      // The third glyph must match the first pixel for pixel, 16 + 32 = 48 columns further on.
      ASSERT_EQ(all[static_cast<size_t>(y * kW + x + 48)] != kBlack, a);
    }
  int middle = 0;
  for (int y = 100; y < 136; ++y)
    for (int x = 116; x < 148; ++x) middle += all[static_cast<size_t>(y * kW + x)] != kBlack;
  EXPECT_GT(middle, 20);
}

TEST_F(SymbolText, TransparentBackgroundAndEmptyText) {
  DrawLine(0, 0, 639, 431, 0, 9);
  const std::vector<uint32_t> green = gScreen.surface.plane;
  // Clears the mark left by the green box, so that the empty text alone is judged.
  gScreen.surface.dirty = {};
  DrawSymbolText(124, 40, Text{}, 2, 2, 13);
  EXPECT_TRUE(gScreen.surface.plane == green);
  EXPECT_TRUE(gScreen.surface.dirty.Empty());
  DrawSymbolText(124, 40, SJ("★　　　　　　　　   　　★"), 2, 2, 13);
  const uint32_t yellow = GraphicsColour(13);
  int yellowPixels = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = PlanePixel(x, y);
      if (p == yellow) {
        ++yellowPixels;
        ASSERT_TRUE(x >= 124 && x <= 555 && y >= 40 && y <= 75) << x << "," << y;
        // The first star fills x 124..155 and the last one x 524..555; the spaces between them
        // must leave the green untouched.
        ASSERT_TRUE(x < 156 || x >= 524) << "only the two stars have pixels: " << x;
      } else {
        ASSERT_EQ(p, GraphicsColour(9));
      }
    }
  EXPECT_GT(yellowPixels, 40);
  // Large text goes to the graphics plane, so the character cells must all still be blanks.
  for (const auto& row : gScreen.surface.text)
    for (const TextCell& cell : row) ASSERT_EQ(cell.byte, ' ');
  // Other upright-or-not rotations in range are accepted.
  DrawSymbolText(10, 10, SJ("A"), 2, 2, 13, 1.0f);
  // Just below 4, the first value that is refused with error 5.
  DrawSymbolText(10, 10, SJ("A"), 2, 2, 13, 3.99f);
}

// Cell pixels of a serif glyph from a window rendered by SerifGlyphPart.
struct CellPixels {
  GlyphBitmap g;
  // Takes coordinates of the whole magnified cell and shifts them by the bitmap's own corner.
  // Whatever lies outside the bitmap reads as not set, so an empty one is blank all over.
  bool At(int64_t x, int64_t y) const {
    const int64_t i = x - g.left, j = y - g.top;
    if (i < 0 || j < 0 || i >= g.width || j >= g.height) return false;
    return g.bits[static_cast<size_t>(j * g.width + i)] != 0;
  }
};

// x and y are the window's top left corner inside the magnified cell, w and h its size. The one
// magnification applies both ways.
CellPixels Part(uint16_t code, int mag, int64_t x, int64_t y, int w, int h) {
  CellPixels p;
  SerifGlyphPart(code, mag, mag, x, y, w, h, p.g);
  return p;
}

TEST_F(SymbolText, PartsOfAGlyphAgreeWithTheWholeGlyph) {
  const uint16_t kUtsu = 0x9F54, kSquare = 0x81A1;  // 鬱 ■
  struct Window { int64_t x, y; int w, h; };
  // Inside, across every edge of the cell, and a single pixel.
  const Window windows[] = {{0, 0, 640, 432}, {-7, -9, 50, 60}, {100, 120, 33, 17}, {200, 250, 1, 1},
                            {-100, 500, 900, 400}, {300, -3, 640, 432}, {5, 11, 3, 700}};
  for (uint16_t code : {kUtsu, kSquare, uint16_t{'A'}}) {
    // At 40 the whole cell (640 x 720 or 320 x 720) rendered at once.
    const CellPixels whole40 = Part(code, 40, 0, 0, 640, 720);
    // Without a rendered glyph the comparisons below would match blank with blank and prove
    // nothing.
    ASSERT_GT(whole40.g.width, 0);
    for (const Window& w : windows) {
      SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " window " << w.x << "," << w.y);
      const CellPixels at40 = Part(code, 40, w.x, w.y, w.w, w.h);
      int set = 0;
      for (int64_t y = w.y; y < w.y + w.h; ++y)
        for (int64_t x = w.x; x < w.x + w.w; ++x) {
          ASSERT_EQ(at40.At(x, y), whole40.At(x, y)) << x << "," << y;
          set += at40.At(x, y);
        }
      // A width of 0 stands for a window without glyph pixels. Otherwise the bitmap must start at
      // the window's left edge, have its full width and contain at least one set pixel.
      if (at40.g.width > 0) {
        EXPECT_EQ(at40.g.left, w.x);
        EXPECT_EQ(at40.g.width, w.w);
        EXPECT_GT(set, 0);
      }
    }
  }
  // A window beside the cell has nothing in it.
  EXPECT_EQ(Part(kSquare, 40, 640, 0, 100, 100).g.width, 0);
  EXPECT_EQ(Part(kSquare, 40, 0, -100, 100, 100).g.width, 0);
}

TEST_F(SymbolText, BeyondFreeTypesSizesTheGlyphKeepsItsShape) {
  // At 4096 and above the outline is scaled from font units. Sampled at the
  // centres of the pixels of the glyph at 40, it shows that glyph but for
  // pixels on its edges, where hinting at 40 moves them.
  const uint16_t kUtsu = 0x9F54;
  const CellPixels whole40 = Part(kUtsu, 40, 0, 0, 640, 720);
  for (int mag : {4096, 32767}) {
    int same = 0, samples = 0, set = 0;
    for (int j = 0; j < 720; j += 16)
      for (int i = 0; i < 640; i += 16) {
        // Maps the centre of pixel i at size 40 to the larger size, (i + 0.5) * mag / 40, in whole
        // numbers. For i = 16 and mag 4096 that is 33 * 4096 / 80, cut off to 1689.
        const int64_t x = (int64_t{2} * i + 1) * mag / 80, y = (int64_t{2} * j + 1) * mag / 80;
        // A window of one pixel avoids rendering the whole cell, which at 4096 would be 65,536
        // pixels wide.
        const bool big = Part(kUtsu, mag, x, y, 1, 1).At(x, y);
        same += big == whole40.At(i, j);
        set += big;
        ++samples;
      }
    // There are 40 * 45 = 1800 samples. More than 180 must be set, or a blank result could agree
    // with the glyph's many blank pixels; the next check wants more than 1728 to agree.
    EXPECT_GT(set, samples / 10) << mag;
    EXPECT_GT(same, samples * 96 / 100) << mag;
  }
}

// Huge magnifications draw only the visible part of each cell (what that
// costs is measured in bench/bench_graphics.cpp).
TEST_F(SymbolText, HugeMagnificationsDrawTheVisiblePart) {
  struct Case { int mag; float x, y; };
  const Case cases[] = {{512, 0, 0},          {512, -4000, -4000},    {512, -2500, -9000}, {512, 600, 400},
                        {32767, -23388, -23388}, {32767, -300000, -200000}, {32767, 0, 0},
                        {32767, -1e6f, -5e5f}, {32767, -2e6f, 0}};
  const Text text = SJ("■鬱A■鬱A");
  // Whatever part shows, it is the glyphs' part: the screen is the plane.
  for (const Case& c : cases) {
    Reset();
    DrawSymbolText(c.x, c.y, text, c.mag, c.mag, 15);
    ExpectScreenMatchesPlane();
  }
  // Deep inside the first square the window is all square.
  Reset();
  // At 512 a full-width cell is 8192 by 9216 pixels, so the window shows its part from (4000,
  // 4000) to (4639, 4431), far from the square's edges.
  DrawSymbolText(-4000, -4000, text, 512, 512, 15);
  for (uint32_t p : gScreen.surface.plane) ASSERT_EQ(p, GraphicsColour(15));
  Reset();
  // The same at 32767, where the first cell is 524,272 pixels wide and the window starts 200,000
  // pixels into it.
  DrawSymbolText(-200000, -200000, text, 32767, 32767, 15);
  for (uint32_t p : gScreen.surface.plane) ASSERT_EQ(p, GraphicsColour(15));
  ExpectScreenMatchesPlane();
  // Wholly outside: nothing drawn, nothing marked.
  Reset();
  DrawSymbolText(-2e6f, 0, text, 32767, 32767, 15);
  EXPECT_EQ(CountSet(), 0);
  EXPECT_TRUE(gScreen.surface.dirty.Empty());
}

// --- errors ------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::function<void()> call;
  int number;
};

TEST(Errors, ReportedWithTheirNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  BlockArray small;
  small.Dimension(3258);  // one element short of a 33 x 49 block
  // The get and put cases use this array by reference. It is large enough for their 33 by 33
  // blocks, so the error they expect comes from the coordinate and not from the size.
  BlockArray empty;
  empty.Dimension(4800);
  // Error 5 stands for an argument outside its range or an array too small, error 6 for a number
  // that is NaN, infinite or beyond 32 bits.
  const ErrorCase cases[] = {
      {"box colour 16", [] { DrawLine(0, 0, 5, 5, 0, 16); }, 5},
      {"box colour -1", [] { DrawLine(0, 0, 5, 5, 0, -1); }, 5},
      {"box form 1", [] { DrawLine(0, 0, 5, 5, 0, 3, 1); }, 5},
      {"box beyond 32 bits", [] { DrawLine(0, 0, 3e9f, 5, 0, 3); }, 6},
      {"box NaN corner", [nan] { DrawLine(nan, 0, 5, 5, 0, 3); }, 6},
      {"circle colour 16", [] { DrawCircle(9, 9, 3, 16, 1, 0, 0, true); }, 5},
      {"circle radius below 0", [] { DrawCircle(9, 9, -1, 3, 1, 0, 0, true); }, 5},
      {"circle aspect below 0", [] { DrawCircle(9, 9, 3, 3, -0.5f, 0, 0, true); }, 5},
      {"circle start below 0", [] { DrawCircle(9, 9, 3, 3, 1, -0.1f, 0, true); }, 5},
      {"circle end above 1", [] { DrawCircle(9, 9, 3, 3, 1, 0, 1.5f, true); }, 5},
      {"circle NaN centre", [nan] { DrawCircle(nan, 9, 3, 3, 1, 0, 0, true); }, 6},
      {"circle NaN start", [nan] { DrawCircle(9, 9, 3, 3, 1, nan, 0.5f, true); }, 6},
      {"circle infinite radius", [inf] { DrawCircle(9, 9, inf, 3, 1, 0, 0, false); }, 6},
      {"circle radius 3e9", [] { DrawCircle(9, 9, 3e9f, 3, 1, 0, 0, true); }, 6},
      {"text colour 16", [] { DrawSymbolText(0, 0, "A", 2, 2, 16); }, 5},
      {"text rotation 4", [] { DrawSymbolText(0, 0, "A", 2, 2, 5, 4.0f); }, 5},
      {"text rotation below 0", [] { DrawSymbolText(0, 0, "A", 2, 2, 5, -0.5f); }, 5},
      {"text beyond 32 bits", [] { DrawSymbolText(0, 5e9f, "A", 2, 2, 5); }, 6},
      {"get left -1", [&empty] { GetBlock(-1, 0, 31, 32, empty); }, 5},
      {"get top -1", [&empty] { GetBlock(0, 32, 32, -1, empty); }, 5},
      {"put left -1", [&empty] { GetBlock(0, 0, 32, 32, empty); PutBlock(-1, 0, 31, 32, empty); }, 5},
      {"put top -1", [&empty] { GetBlock(0, 0, 32, 32, empty); PutBlock(0, -1, 32, 31, empty); }, 5},
      {"get too small an array", [&small] { GetBlock(0, 0, 32, 48, small); }, 5},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessHost h;
    h.TypeAt(500, " ");  // the key the error report waits for
    // Stays false when the call ends the run with an error. A call that merely drew nothing would
    // come back and set it.
    bool returned = false;
    const int code = RunHeadless(h, [&] {
      StatementBoundary();
      c.call();
      returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_NE(code, 0);
    EXPECT_NE(TextPlane().find("エラー[" + std::to_string(c.number) + "]"), std::string::npos) << TextPlane();
  }
}

TEST(Errors, GetBlockLeftMinusOneIsNoClippedCopy) {
  HeadlessHost h;
  h.TypeAt(500, " ");
  // Lives outside the lambda because the failing call leaves it early, and the comparison happens
  // after the run.
  std::vector<uint32_t> planeAtError;
  const int code = RunHeadless(h, [&] {
    StatementBoundary();
    DrawLine(0, 0, 100, 100, 0, 15);
    BlockArray a;
    a.Dimension(4800);
    // Taken after the white box and right before the failing call, so any later drawing shows as a
    // difference.
    planeAtError = gScreen.surface.plane;
    GetBlock(-1, 0, 31, 32, a);
    PutBlock(200, 200, 232, 232, a);  // never reached
  });
  EXPECT_EQ(code, 1);
  EXPECT_NE(TextPlane().find("エラー[5]"), std::string::npos) << TextPlane();
  // Had the capture been clipped and the run gone on, the put would have left white pixels around
  // (201, 200). The error report itself appears as text and leaves the graphics plane alone.
  EXPECT_TRUE(gScreen.surface.plane == planeAtError);
}

}  // namespace
