// Fuzzes the graphics primitives with any arguments: DrawLine, DrawCircle,
// GetBlock, PutBlock and DrawSymbolText, with coordinates from small pixels
// to NaN, infinities and values past 2^31, any colour, mode, form, angle,
// magnification and rotation, image arrays of any size and contents, in any
// order, over a plane cleared to any background, the window shown or
// minimised.
//
// Each operation either draws or ends the program through the error report
// with its numbered error. Checked after every operation:
//  - an argument the operation must refuse ends the program with one of the
//    error numbers that argument calls for (5 illegal function call, 6
//    overflow), and an operation with good arguments raises nothing;
//  - every pixel it changed lies inside the shape's box (the filled box, the
//    ellipse's bounding box, the destination rectangle, the text's cells), in
//    the colour drawn; a filled box covers its whole box inside the client
//    area; a block drawn back where it has its own size reproduces exactly the
//    pixels it captured; GetBlock changes nothing;
//  - the on-screen image equals the graphics plane (nothing is printed here),
//    and stays as it was while the window is minimised;
//  - no operation takes more than the budget (1 s of CPU time,
//    FUZZ_OP_BUDGET_MS), however large its shape or its magnification: the
//    cost must follow what is visible.
// Writes outside the planes and the arrays are caught by the sanitizers.
//
// Input: a sequence of operations, each an opcode byte and its arguments (see
// Step). Seeds: tests/fuzz/corpus/fuzz_graphics/.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/sjis.h"

namespace {

constexpr int kMaxOps = 48;
constexpr int64_t kW = host::kWidth;
constexpr int64_t kH = host::kHeight;

using Wide = __int128;

// What the operation about to run may or must do about errors.
struct Expect {
  bool mustRaise = false;
  bool may5 = false, may6 = false;
  void Must5() { mustRaise = may5 = true; }
  void Must6() { mustRaise = may6 = true; }
  bool Allows(int n) const { return (n == 5 && may5) || (n == 6 && may6); }
  bool Any() const { return may5 || may6; }
};

// A coordinate that rounds to a 32-bit pixel number (ties to even).
bool IsPixel(float v) { return v >= -2147483648.0f && v < 2147483648.0f; }
int64_t Pixel(float v) { return static_cast<int64_t>(std::nearbyint(v)); }

// A box of pixels, both corners included; may reach far outside the window.
struct Box {
  int64_t left = 0, top = 0, right = -1, bottom = -1;
};

// The block an array holds as far as this harness knows: valid only when
// GetBlock wrote it and nothing touched the array since.
struct Shadow {
  bool valid = false;
  int64_t w = 0, h = 0;
  std::vector<uint32_t> pixels;  // 0 where the block reached beyond the plane
};

struct World {
  World() {
    for (BlockArray& a : arrays) a.Dimension(4800);  // as the game dimensions its picture arrays
  }
  std::array<BlockArray, 3> arrays;
  std::array<Shadow, 3> shadows;
  bool minimised = false;
  std::string trace;
};

std::string F(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}
std::string I(int64_t v) { return std::to_string(v); }

// Argument readers, biased towards the values the game passes.
int Colour(fuzz::Reader& in) {
  const uint8_t t = in.U8();
  return t < 0xE0 ? t % 16 : in.Int();
}
int Mode(fuzz::Reader& in) {
  const uint8_t t = in.U8();
  if (t < 0xC0) return 0;
  if (t < 0xF0) return -1;
  return in.Int();
}
int Form(fuzz::Reader& in) { return in.U8() < 0xF0 ? 2 : in.Int(); }
float Angle(fuzz::Reader& in) {
  static constexpr float kTurns[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.875f, 0.6f};
  const uint8_t t = in.U8();
  return t < 0xC0 ? kTurns[t % 8] : in.F32();
}
int Coord(fuzz::Reader& in) {
  const uint8_t t = in.U8();
  switch (t & 7) {
    case 6: return in.I16();
    case 7: return in.I32();
    default: return static_cast<int>(in.U16() % 720) - 40;
  }
}
// The opposite corner: mostly the game's 32 or 48 pixels on, sometimes anywhere.
int Opposite(fuzz::Reader& in, int from) {
  const uint8_t t = in.U8();
  if (t < 0x80) return static_cast<int>(std::clamp<int64_t>(int64_t{from} + (t % 2 ? 32 : 48), INT32_MIN, INT32_MAX));
  if (t < 0xE0) return static_cast<int>(std::clamp<int64_t>(int64_t{from} + in.I8(), INT32_MIN, INT32_MAX));
  return Coord(in);
}
int Magnification(fuzz::Reader& in) {
  const uint8_t t = in.U8();
  if (t < 0xC0) return 1 + t % 4;
  return in.I16();
}

// ---------------------------------------------------------------------------
// Checks of what one drawing operation changed.

// The planes before an operation. The copies live on from one operation to
// the next, so taking one costs a copy and no fresh pages.
class Snapshot {
 public:
  // The on-screen image is kept only while the window is minimised; otherwise
  // it must equal the plane afterwards, which needs no copy.
  FUZZ_UNCOVERED explicit Snapshot(bool minimised) : plane_(Store(0)), screen_(Store(1)) {
    Copy(gScreen.surface.plane, plane_);
    if (minimised) Copy(gScreen.surface.screen, screen_);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // Every changed plane pixel inside `box` and, when `colour` is given, of it.
  FUZZ_UNCOVERED void CheckChanges(const Box& box, const uint32_t* colour, const std::string& trace) const {
    const auto& now = gScreen.surface.plane;
    FUZZ_CHECK(now.size() == plane_.size(), trace);
    for (int64_t y = 0; y < kH; ++y) {
      const size_t row = static_cast<size_t>(y * kW);
      if (std::memcmp(&now[row], &plane_[row], kW * sizeof(uint32_t)) == 0) continue;
      for (int64_t x = 0; x < kW; ++x) {
        if (now[row + x] == plane_[row + x]) continue;
        const auto where = [&] {
          return trace + "pixel " + I(x) + "," + I(y) + " changed; the box is " + I(box.left) + "," + I(box.top) +
                 " - " + I(box.right) + "," + I(box.bottom);
        };
        FUZZ_CHECK(x >= box.left && x <= box.right && y >= box.top && y <= box.bottom, where());
        FUZZ_CHECK(colour == nullptr || now[row + x] == *colour, where());
      }
    }
  }

  // The on-screen image follows the plane, or stays put while minimised.
  FUZZ_UNCOVERED void CheckScreen(bool minimised, const std::string& trace) const {
    const Surface& s = gScreen.surface;
    if (minimised) {
      FUZZ_CHECK(s.screen == screen_, trace + "the screen changed while minimised");
    } else {
      FUZZ_CHECK(s.screen == s.plane, trace + "the screen differs from the plane");
    }
  }

 private:
  FUZZ_UNCOVERED static void Copy(const std::vector<uint32_t>& from, std::vector<uint32_t>& to) {
    to.resize(from.size());
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
  }
  static std::vector<uint32_t>& Store(int which) {
    static std::vector<uint32_t> stores[2];
    return stores[which];
  }
  std::vector<uint32_t>& plane_;
  std::vector<uint32_t>& screen_;
};

void CheckTime(const fuzz::Stopwatch& watch, const std::string& trace) {
  const double ms = watch.Millis();
  FUZZ_CHECK(ms <= fuzz::OpBudgetMillis(), trace + "took " + std::to_string(ms) + " ms");
}

FUZZ_UNCOVERED uint32_t PlaneAt(int64_t x, int64_t y) { return gScreen.surface.plane[static_cast<size_t>(y * kW + x)]; }

// Every pixel of `box` inside the client area has the colour.
FUZZ_UNCOVERED void CheckFilled(const Box& box, uint32_t rgb, const std::string& trace) {
  for (int64_t y = std::max<int64_t>(box.top, 0); y <= std::min(box.bottom, kH - 1); ++y) {
    for (int64_t x = std::max<int64_t>(box.left, 0); x <= std::min(box.right, kW - 1); ++x) {
      FUZZ_CHECK(PlaneAt(x, y) == rgb, trace + "the box is not filled at " + I(x) + "," + I(y));
    }
  }
}

// ---------------------------------------------------------------------------

void OpDrawLine(fuzz::Reader& in, World& w, Expect& e) {
  const float x1 = in.F32(), y1 = in.F32(), x2 = in.F32(), y2 = in.F32();
  const int mode = Mode(in), colour = Colour(in), form = Form(in);
  w.trace += "DrawLine(" + F(x1) + ", " + F(y1) + ", " + F(x2) + ", " + F(y2) + ", " + I(mode) + ", " + I(colour) +
             ", " + I(form) + ")\n";
  if (colour < 0 || colour > 15) e.Must5();
  if (form != 2 || (mode != 0 && mode != -1)) e.may5 = true;  // forms and modes the game never uses
  if (!IsPixel(x1) || !IsPixel(y1) || !IsPixel(x2) || !IsPixel(y2)) e.Must6();

  const Snapshot before(w.minimised);
  const fuzz::Stopwatch watch;
  DrawLine(x1, y1, x2, y2, mode, colour, form);
  CheckTime(watch, w.trace);
  if (e.mustRaise) return;
  const Box box{std::min(Pixel(x1), Pixel(x2)), std::min(Pixel(y1), Pixel(y2)), std::max(Pixel(x1), Pixel(x2)),
                std::max(Pixel(y1), Pixel(y2))};
  const uint32_t rgb = kGraphicsColours[static_cast<size_t>(colour)];
  before.CheckChanges(box, &rgb, w.trace);
  CheckFilled(box, rgb, w.trace);
  before.CheckScreen(w.minimised, w.trace);
}

void OpDrawCircle(fuzz::Reader& in, World& w, Expect& e) {
  const float cx = in.F32(), cy = in.F32(), radius = in.F32();
  const int colour = Colour(in);
  const float aspect = in.U8() < 0x80 ? 1.0f : in.F32();
  const float start = Angle(in), end = Angle(in);
  const bool filled = in.U8() & 1;
  w.trace += "DrawCircle(" + F(cx) + ", " + F(cy) + ", " + F(radius) + ", " + I(colour) + ", " + F(aspect) + ", " +
             F(start) + ", " + F(end) + ", " + (filled ? "filled" : "ring") + ")\n";
  if (colour < 0 || colour > 15) e.Must5();
  if (radius < 0 || aspect < 0 || start < 0 || start > 1 || end < 0 || end > 1) e.Must5();
  if (std::isnan(radius) || std::isnan(aspect) || std::isnan(start) || std::isnan(end)) {
    // Not a radius or an angle at all: refused as illegal or as no pixel number.
    e.Must5();
    e.Must6();
  }
  const float rx = radius, ry = radius * aspect;
  const float left = cx - rx, right = cx + rx, top = cy - ry, bottom = cy + ry;
  if (!IsPixel(left) || !IsPixel(right) || !IsPixel(top) || !IsPixel(bottom)) e.Must6();

  const Snapshot before(w.minimised);
  const fuzz::Stopwatch watch;
  DrawCircle(cx, cy, radius, colour, aspect, start, end, filled);
  CheckTime(watch, w.trace);
  if (e.mustRaise) return;
  const Box box{Pixel(left), Pixel(top), Pixel(right), Pixel(bottom)};
  const uint32_t rgb = kGraphicsColours[static_cast<size_t>(colour)];
  before.CheckChanges(box, &rgb, w.trace);
  before.CheckScreen(w.minimised, w.trace);
}

void OpGetBlock(fuzz::Reader& in, World& w, Expect& e) {
  const int x1 = Coord(in), y1 = Coord(in);
  const int x2 = Opposite(in, x1), y2 = Opposite(in, y1);
  const size_t a = in.U8() % 3;
  w.trace += "GetBlock(" + I(x1) + ", " + I(y1) + ", " + I(x2) + ", " + I(y2) + ", array " + I(a) + " of " +
             I(static_cast<int64_t>(w.arrays[a].elements.size())) + ")\n";
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int64_t bw = right - left + 1, bh = bottom - top + 1;
  // A 40-byte header, three colour masks and 4 bytes a pixel at 32 bits a pixel.
  const Wide needed = 40 + 4 * 3 + Wide(bh) * 4 * bw;
  if (left < 0 || top < 0 || needed > 2 * Wide(w.arrays[a].elements.size())) e.Must5();

  const Snapshot before(w.minimised);
  const fuzz::Stopwatch watch;
  GetBlock(x1, y1, x2, y2, w.arrays[a]);
  CheckTime(watch, w.trace);
  if (e.mustRaise) return;
  before.CheckChanges(Box{}, nullptr, w.trace);
  before.CheckScreen(w.minimised, w.trace);
  Shadow& s = w.shadows[a];
  s.valid = true;
  s.w = bw;
  s.h = bh;
  s.pixels.assign(static_cast<size_t>(bw * bh), 0);
  for (int64_t j = 0; j < bh; ++j) {
    for (int64_t i = 0; i < bw; ++i) {
      const int64_t x = left + i, y = top + j;
      if (x < kW && y < kH) s.pixels[static_cast<size_t>(j * bw + i)] = PlaneAt(x, y);
    }
  }
}

void OpPutBlock(fuzz::Reader& in, World& w, Expect& e) {
  const int x1 = Coord(in), y1 = Coord(in);
  const int x2 = Opposite(in, x1), y2 = Opposite(in, y1);
  const size_t a = in.U8() % 3;
  const int mode = in.U8() < 0xF0 ? 0 : in.Int();
  const Shadow& s = w.shadows[a];
  w.trace += "PutBlock(" + I(x1) + ", " + I(y1) + ", " + I(x2) + ", " + I(y2) + ", array " + I(a) +
             (s.valid ? " holding " + I(s.w) + "x" + I(s.h) : " holding no block") + ", " + I(mode) + ")\n";
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left < 0 || top < 0) e.Must5();
  if (mode != 0 || !s.valid) e.may5 = true;  // no block to draw, or a mode the game never uses

  const Snapshot before(w.minimised);
  const fuzz::Stopwatch watch;
  PutBlock(x1, y1, x2, y2, w.arrays[a], mode);
  CheckTime(watch, w.trace);
  if (e.mustRaise) return;
  before.CheckChanges(Box{left, top, right, bottom}, nullptr, w.trace);
  before.CheckScreen(w.minimised, w.trace);
  if (s.valid && right - left + 1 == s.w && bottom - top + 1 == s.h) {
    // Drawn back at its own size: exactly the pixels it captured.
    for (int64_t j = 0; j < s.h && top + j < kH; ++j) {
      for (int64_t i = 0; i < s.w && left + i < kW; ++i) {
        const uint32_t want = s.pixels[static_cast<size_t>(j * s.w + i)];
        FUZZ_CHECK(want == 0 || PlaneAt(left + i, top + j) == want,
                   w.trace + "block pixel " + I(i) + "," + I(j) + " not reproduced");
      }
    }
  }
}

void OpDrawSymbolText(fuzz::Reader& in, World& w, Expect& e) {
  const float x = in.F32(), y = in.F32();
  const std::string text = in.Bytes(in.U8() % 64);
  const int xmag = Magnification(in);
  const int ymag = in.U8() < 0xC0 ? xmag : Magnification(in);
  const int colour = Colour(in);
  const float rotation = in.U8() < 0xE0 ? 0.0f : in.F32();
  w.trace += "DrawSymbolText(" + F(x) + ", " + F(y) + ", " + fuzz::Hex(text) + ", " + I(xmag) + ", " + I(ymag) +
             ", " + I(colour) + ", " + F(rotation) + ")\n";
  if (colour < 0 || colour > 15) e.Must5();
  if (rotation < 0 || rotation >= 4) e.Must5();
  if (std::isnan(rotation)) {
    e.Must5();
    e.Must6();
  }
  if (xmag < 1 || ymag < 1) e.may5 = true;  // no magnification the game could mean
  if (!IsPixel(x) || !IsPixel(y)) {
    if (text.empty()) {
      e.may6 = true;
    } else {
      e.Must6();
    }
  }

  const Snapshot before(w.minimised);
  const fuzz::Stopwatch watch;
  DrawSymbolText(x, y, text, xmag, ymag, colour, rotation);
  CheckTime(watch, w.trace);
  if (e.mustRaise) return;
  before.CheckScreen(w.minimised, w.trace);
  if (rotation != 0.0f || xmag < 1 || ymag < 1) return;  // turned text is not drawn
  // The characters' cells, left to right: 8 (single byte) or 16 (double byte)
  // pixels wide a character, times xmag, and 18 x ymag high.
  int64_t width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsSjisLeadByte(static_cast<uint8_t>(text[i]))) {
      if (i + 1 == text.size()) break;
      width += 16;
      ++i;
    } else {
      width += 8;
    }
  }
  const Box box{Pixel(x), Pixel(y), Pixel(x) + width * xmag - 1, Pixel(y) + int64_t{18} * ymag - 1};
  const uint32_t rgb = kGraphicsColours[static_cast<size_t>(colour)];
  before.CheckChanges(box, &rgb, w.trace);
}

void Step(fuzz::Reader& in, World& w, Expect& e) {
  switch (in.U8() % 8) {
    case 0: OpDrawLine(in, w, e); break;
    case 1: OpDrawCircle(in, w, e); break;
    case 2: OpGetBlock(in, w, e); break;
    case 3: OpPutBlock(in, w, e); break;
    case 4: OpDrawSymbolText(in, w, e); break;
    case 5: {
      const size_t a = in.U8() % 3;
      const int upper = in.U8() < 0x80 ? 4800 : in.U16();
      w.trace += "Dimension array " + I(a) + " 0.." + I(upper) + "\n";
      w.arrays[a].Dimension(upper);
      w.shadows[a].valid = false;
      break;
    }
    case 6: {
      // Whatever a block's array holds, PutBlock must not read or draw past it.
      const size_t a = in.U8() % 3;
      const uint16_t at = in.U16();
      const int16_t value = in.I16();
      auto& el = w.arrays[a].elements;
      if (el.empty()) break;
      w.trace += "array " + I(a) + "[" + I(at % el.size()) + "] = " + I(value) + "\n";
      el[at % el.size()] = value;
      w.shadows[a].valid = false;
      break;
    }
    case 7: {
      const uint8_t what = in.U8();
      if (what & 1) {
        w.minimised = !w.minimised;
        w.trace += w.minimised ? "minimise\n" : "restore, RepaintWindow()\n";
        gScreen.surface.minimised = w.minimised;
        if (!w.minimised) RepaintWindow();
      } else {
        const int background = (what >> 1) % 16;
        w.trace += "SetColor background " + I(background) + ", ClearScreen\n";
        SetColor(0, 0, background, 0, 0, 2);
        ClearScreen(0, 0);
      }
      break;
    }
  }
  FUZZ_CHECK(!e.mustRaise, w.trace + "the call returned; it had to raise an error");
  e = Expect{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in(data, size);
  World world;
  Expect expect;
  const int code = fuzz::RunInput([&] {
    for (int ops = 0; ops < kMaxOps && !in.Empty(); ++ops) Step(in, world, expect);
  });
  fuzz::MaybeTrace(world.trace, code);
  if (code == 0) return 0;
  const int shown = fuzz::ReportedError();
  FUZZ_CHECK(code == 1 && expect.Any() && expect.Allows(shown),
             world.trace + "ended with exit code " + I(code) + ", error " + I(shown) + "\n" + fuzz::PlaneUtf8());
  return 0;
}
