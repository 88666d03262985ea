// The scroll bars of a window smaller than the picture: which part shows,
// the thumbs, and what clicks, drags and the wheel do, in whole text cells.
#include <gtest/gtest.h>

#include "host/desktop/scroll_view.h"

namespace {

struct Sized {
  int w, h;
  bool hbar, vbar;
  int viewW, viewH, maxX, maxY;
};

TEST(ScrollView, LayoutOfTheBarsByWindowSize) {
  const Sized cases[] = {
      {640, 432, false, false, 640, 432, 0, 0},  // full size: no bars
      {633, 415, false, false, 633, 415, 0, 0},  // less than a cell smaller each way: none
      {632, 432, false, false, 632, 432, 0, 0},  // exactly a cell narrower: still none
      {631, 432, true, false, 631, 420, 16, 0},  // over a cell: a bar, offsets in whole cells
      {640, 400, false, true, 628, 400, 0, 36},
      {320, 200, true, true, 308, 188, 336, 252},
      {5, 5, true, true, 0, 0, 640, 432},        // too small to show anything
  };
  for (const Sized& c : cases) {
    const ScrollLayout l = LayoutFor(c.w, c.h);
    EXPECT_EQ(l.hbar, c.hbar) << c.w << "x" << c.h;
    EXPECT_EQ(l.vbar, c.vbar) << c.w << "x" << c.h;
    EXPECT_EQ(l.viewW, c.viewW) << c.w << "x" << c.h;
    EXPECT_EQ(l.viewH, c.viewH) << c.w << "x" << c.h;
    EXPECT_EQ(l.maxX, c.maxX) << c.w << "x" << c.h;
    EXPECT_EQ(l.maxY, c.maxY) << c.w << "x" << c.h;
    EXPECT_EQ(l.maxX % 8, 0);
    EXPECT_EQ(l.maxY % 18, 0);
  }
}

TEST(ScrollView, ThumbsAndTheirDrag) {
  // Half the picture shows: the thumb is half the track, at the start and the end.
  EXPECT_EQ(ThumbFor(300, 300, 300, 0).len, 150);
  EXPECT_EQ(ThumbFor(300, 300, 300, 0).pos, 0);
  EXPECT_EQ(ThumbFor(300, 300, 300, 300).pos, 150);
  // Nothing to scroll: the whole track. A tiny track: never longer than itself.
  EXPECT_EQ(ThumbFor(300, 300, 0, 0).len, 300);
  EXPECT_EQ(ThumbFor(10, 10, 1000, 0).len, 10);
  EXPECT_EQ(ThumbFor(200, 200, 100000, 0).len, kMinThumb);
  EXPECT_EQ(ThumbFor(0, 0, 100, 0).len, 0);
  // A dragged thumb lands on whole cells, clamped to the range.
  EXPECT_EQ(OffsetForThumb(300, 150, 304, 8, 75), 152);
  EXPECT_EQ(OffsetForThumb(300, 150, 304, 8, -40), 0);
  EXPECT_EQ(OffsetForThumb(300, 150, 304, 8, 999), 304);
  EXPECT_EQ(OffsetForThumb(300, 300, 0, 8, 50), 0);
}

TEST(ScrollView, ClicksDragsAndTheWheel) {
  const ScrollLayout l = LayoutFor(320, 200);  // both bars: 308 x 188 of picture
  ScrollView v;
  // A click on the track right of the thumb moves one page of whole cells.
  EXPECT_TRUE(v.Press(l, 300, 195));
  EXPECT_EQ(v.X(), 304);
  EXPECT_EQ(v.Y(), 0);
  // Past the end it stops at the last cell.
  EXPECT_TRUE(v.Press(l, 300, 195));
  EXPECT_EQ(v.X(), 336);
  EXPECT_FALSE(v.Press(l, 300, 195));
  // Left of the thumb: back a page.
  EXPECT_TRUE(v.Press(l, 0, 195));
  EXPECT_EQ(v.X(), 32);
  // The vertical thumb, grabbed at its top, dragged to the bottom of its track.
  EXPECT_FALSE(v.Press(l, 315, 1));
  EXPECT_TRUE(v.Motion(l, 315, 188));
  EXPECT_EQ(v.Y(), 252);
  v.Release();
  EXPECT_FALSE(v.Motion(l, 315, 0));
  EXPECT_EQ(v.Y(), 252);
  // The wheel: three rows a notch, up and down; Shift scrolls across.
  EXPECT_TRUE(v.Wheel(l, 0, 1, false));
  EXPECT_EQ(v.Y(), 252 - 54);
  EXPECT_TRUE(v.Wheel(l, 0, 1, true));
  EXPECT_EQ(v.X(), 32 - 24);
  EXPECT_EQ(v.Y(), 252 - 54);
  // A click in the picture does nothing.
  EXPECT_FALSE(v.Press(l, 100, 100));
}

TEST(ScrollView, APlainWheelScrollsAcrossWhenThereIsNothingToScrollDown) {
  const ScrollLayout l = LayoutFor(320, 432);  // a horizontal bar only
  ASSERT_TRUE(l.hbar);
  ASSERT_FALSE(l.vbar);
  ScrollView v;
  EXPECT_TRUE(v.Wheel(l, 0, -1, false));
  EXPECT_EQ(v.X(), 24);
  EXPECT_EQ(v.Y(), 0);
}

TEST(ScrollView, ClampKeepsTheViewOnCellsWithinTheNewSize) {
  ScrollView v;
  ASSERT_TRUE(v.ScrollTo(LayoutFor(320, 200), 333, 251));
  EXPECT_EQ(v.X(), 328);  // whole cells, rounded down
  EXPECT_EQ(v.Y(), 234);
  v.Clamp(LayoutFor(600, 432));  // the window grew: less to scroll
  EXPECT_EQ(v.X(), 40);
  EXPECT_EQ(v.Y(), 0);
}

}  // namespace
