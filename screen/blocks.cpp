// Image blocks: GetBlock captures a rectangle of the graphics plane into an
// integer array, PutBlock draws it back, PutBlockBox draws a box of it (the
// rockets' flames, fifteen times a second).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/lifecycle.h"
#include "screen/state.h"

namespace {

constexpr int kW = host::kWidth;
constexpr int kH = host::kHeight;

__extension__ using Wide = __int128;

// Block layout inside the array, as a device-independent bitmap: a 40-byte
// header, three colour masks, then the rows top first, 4 bytes a pixel. The
// 32-bit fields are kept as two 16-bit elements, low half first.
constexpr int64_t kHeaderBytes = 40;
constexpr int64_t kMaskBytes = 4 * 3;
constexpr size_t kPixelsAt = static_cast<size_t>((kHeaderBytes + kMaskBytes) / 2);

void Put32(std::vector<int16_t>& e, size_t at, uint32_t v) {
  e[at] = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFFu));
  e[at + 1] = static_cast<int16_t>(static_cast<uint16_t>(v >> 16));
}

uint32_t Get32(const std::vector<int16_t>& e, size_t at) {
  return static_cast<uint32_t>(static_cast<uint16_t>(e[at])) |
         (static_cast<uint32_t>(static_cast<uint16_t>(e[at + 1])) << 16);
}

// Bytes a w x h block needs at 32 bits a pixel (wide: w and h may be any int).
Wide BlockBytes(int64_t w, int64_t h) {
  const Wide rowBytes = 4 * ((Wide(w) * 32 + 31) / 32);
  return kHeaderBytes + kMaskBytes + Wide(h) * rowBytes;
}

struct BlockSize {
  int64_t w = 0, h = 0;
};

// The size of the block `array` holds; 0 x 0 when it holds none (or not one
// GetBlock wrote).
BlockSize SizeOf(const BlockArray& array) {
  const std::vector<int16_t>& el = array.elements;
  if (el.size() < kPixelsAt || Get32(el, 0) != kHeaderBytes || el[7] != 32) return {};
  const int64_t w = static_cast<int32_t>(Get32(el, 2));
  const int64_t h = -static_cast<int64_t>(static_cast<int32_t>(Get32(el, 4)));
  if (w <= 0 || h <= 0 || BlockBytes(w, h) > 2 * Wide(el.size())) return {};
  return {w, h};
}

// The same, for drawing: an array that holds no block cannot be drawn.
BlockSize CheckedSize(const BlockArray& array) {
  const BlockSize size = SizeOf(array);
  if (size.w == 0) RaiseError(kIllegalFunctionCall);
  return size;
}


// The rockets are put back at their places fifteen times a second in the
// other of their two pictures, which differ only in the flame's rows. What a
// put left at a place is remembered (Surface::putMemos) until anything else
// draws there; a later put at the same place then neither compares nor
// writes the rows that are already there, and the many cache lines of the
// planes under them stay untouched.
bool Overlap(const PutMemo& m, int64_t x, int64_t y, int64_t w, int64_t h) {
  return m.valid && x < m.left + m.w && m.left < x + w && y < m.top + m.h && m.top < y + h;
}

// A 64-bit fingerprint of a block's row as it is stored, in four lanes of
// 64-bit words so that it costs little.
uint64_t Fingerprint(const void* data, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t lane[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0xD6E8FEB86659FD93ull};
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    for (size_t k = 0; k < 4; ++k) {
      uint64_t word;
      std::memcpy(&word, p + i + 8 * k, sizeof word);
      lane[k] = (lane[k] ^ word) * 0xFF51AFD7ED558CCDull;
    }
  }
  uint64_t tail = bytes;
  for (; i < bytes; ++i) tail = (tail << 8 | p[i]) ^ (tail >> 56);
  uint64_t h = tail * 0xC4CEB9FE1A85EC53ull;
  for (uint64_t v : lane) {
    h ^= v ^ (v >> 29);
    h *= 0x100000001B3ull;
    h ^= h >> 32;
  }
  return h;
}


// One fingerprint of a block's row fingerprints.
uint64_t Combine(const uint64_t* rows, size_t n) {
  uint64_t h = 0x27D4EB2F165667C5ull ^ n;
  for (size_t i = 0; i < n; ++i) {
    h = (h ^ rows[i]) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  return h | 1;  // never 0, which stands for no fingerprint
}

// The fingerprint of a plane row as a block stores it (no alpha byte).
uint64_t PlaneRowPrint(int64_t x, int64_t y, int64_t n) {
  const uint32_t* p = gScreen.surface.plane.data() + static_cast<size_t>(y * kW + x);
  if constexpr (std::endian::native == std::endian::little) {
    std::array<uint32_t, kW> stored;  // in memory, the elements as the block stores them
    for (int64_t i = 0; i < n; ++i) stored[static_cast<size_t>(i)] = p[i] & 0x00FFFFFFu;
    return Fingerprint(stored.data(), static_cast<size_t>(n) * sizeof(uint32_t));
  }
  std::array<int16_t, 2 * kW> stored;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t v = p[i] & 0x00FFFFFFu;
    stored[static_cast<size_t>(2 * i)] = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFFu));
    stored[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(static_cast<uint16_t>(v >> 16));
  }
  return Fingerprint(stored.data(), static_cast<size_t>(n) * sizeof(uint32_t));
}

// Draws `n` pixels of an array's row, from element `from`, into the
// graphics plane at pixel `to`, and into the on-screen image unless the
// window is minimised. True when the on-screen image changed there.
bool PutArrayRow(const std::vector<int16_t>& el, size_t from, size_t n, size_t to) {
  Surface& s = gScreen.surface;
  uint32_t row[kW];
  if constexpr (std::endian::native == std::endian::little) {
    // Each pixel is two elements, the low half first: in memory, the pixel itself.
    std::memcpy(row, el.data() + from, n * sizeof(uint32_t));
    for (size_t i = 0; i < n; ++i) row[i] |= 0xFF000000u;
  } else {
    for (size_t i = 0; i < n; ++i) row[i] = 0xFF000000u | Get32(el, from + i * 2);
  }
  std::memcpy(s.plane.data() + to, row, n * sizeof(uint32_t));
  if (s.minimised) return false;
  uint32_t* screen = s.screen.data() + to;
  if (std::memcmp(screen, row, n * sizeof(uint32_t)) == 0) return false;
  std::memcpy(screen, row, n * sizeof(uint32_t));
  return true;
}

}  // namespace

void GetBlock(int x1, int y1, int x2, int y2, BlockArray& array) {
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left < 0 || top < 0) RaiseError(kIllegalFunctionCall);
  const int64_t w = right - left + 1, h = bottom - top + 1;
  if (BlockBytes(w, h) > 2 * Wide(array.elements.size())) {
    RaiseError(kIllegalFunctionCall);
  }

  std::vector<int16_t>& el = array.elements;
  std::fill(el.begin(), el.begin() + static_cast<std::ptrdiff_t>(kPixelsAt), int16_t{0});
  Put32(el, 0, static_cast<uint32_t>(kHeaderBytes));
  Put32(el, 2, static_cast<uint32_t>(w));
  Put32(el, 4, static_cast<uint32_t>(-h));  // negative height: rows stored top first
  el[6] = 1;                                // planes
  el[7] = 32;                               // bits per pixel
  Put32(el, 8, 3);                          // compression: bit fields
  Put32(el, 10, static_cast<uint32_t>(h * w * 4));
  Put32(el, 20, 0x00FF0000u);
  Put32(el, 22, 0x0000FF00u);
  Put32(el, 24, 0x000000FFu);

  const Plane& plane = gScreen.surface.plane;
  size_t at = kPixelsAt;
  for (int64_t j = 0; j < h; ++j) {
    const int64_t y = top + j;
    for (int64_t i = 0; i < w; ++i, at += 2) {
      const int64_t x = left + i;
      // Beyond the plane there is nothing to capture: black.
      const uint32_t p = (x < kW && y < kH) ? plane[static_cast<size_t>(y * kW + x)] : 0;
      Put32(el, at, p & 0x00FFFFFFu);
    }
  }
}


void ForgetPutBlocks(int x, int y, int w, int h) {
  for (PutMemo& m : gScreen.surface.putMemos)
    if (Overlap(m, x, y, w, h)) m.valid = false;
}

void PutBlock(int x1, int y1, int x2, int y2, const BlockArray& array, int mode) {
  const int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (left < 0 || top < 0) RaiseError(kIllegalFunctionCall);
  CheckCopyMode(mode);

  const std::vector<int16_t>& el = array.elements;
  const BlockSize size = CheckedSize(array);
  const int64_t w = size.w, h = size.h;

  // The destination always has the block's size in the game; a different one
  // gets the overlapping part, unscaled.
  const int64_t cw = std::min(w, right - left + 1);
  const int64_t ch = std::min(h, bottom - top + 1);
  const int64_t visibleW = std::min<int64_t>(cw, kW - left);
  const int64_t visibleH = std::min<int64_t>(ch, kH - top);
  if (visibleW <= 0 || visibleH <= 0) return;

  // Row by row; a row already showing the block's pixels is left as it is
  // and not marked changed. Where the block last put here is still there
  // untouched, the rows it shares with this one are known to show already.
  Surface& s = gScreen.surface;
  const size_t n = static_cast<size_t>(visibleW);
  if (s.minimised) ForgetPutBlocks(static_cast<int>(left), static_cast<int>(top), static_cast<int>(visibleW),
                                   static_cast<int>(visibleH));
  PutMemo* here = nullptr;
  for (PutMemo& m : s.putMemos)
    if (m.valid && m.left == left && m.top == top && m.w == visibleW && m.h == visibleH) here = &m;
  const bool remember = !s.minimised && visibleH <= PutMemo::kRows;
  std::array<uint64_t, PutMemo::kRows> rowPrints{};
  int64_t firstChanged = -1, lastChanged = -1;
  for (int64_t j = 0; j < visibleH; ++j) {
    const size_t from = kPixelsAt + static_cast<size_t>(j * w) * 2;
    if (remember) {
      rowPrints[static_cast<size_t>(j)] = Fingerprint(el.data() + from, n * sizeof(uint32_t));
      if (here && here->rows[static_cast<size_t>(j)] == rowPrints[static_cast<size_t>(j)]) continue;
    }
    if (!PutArrayRow(el, from, n, static_cast<size_t>((top + j) * kW + left))) continue;
    if (firstChanged < 0) firstChanged = j;
    lastChanged = j;
  }
  if (firstChanged >= 0) {
    MarkDirty(static_cast<int>(left), static_cast<int>(top + firstChanged), static_cast<int>(visibleW),
              static_cast<int>(lastChanged - firstChanged + 1));
  }
  // Remembered after marking, which forgets what lay under this block.
  if (!remember) return;
  if (!here) {
    here = &s.putMemos[s.nextPutMemo];
    s.nextPutMemo = (s.nextPutMemo + 1) % s.putMemos.size();
  }
  here->valid = true;
  here->left = left;
  here->top = top;
  here->w = visibleW;
  here->h = visibleH;
  here->rows = rowPrints;
  here->print = visibleW == w && visibleH == h ? Combine(rowPrints.data(), static_cast<size_t>(h)) : 0;
}
BlockBox BlockDifference(const BlockArray& a, const BlockArray& b) {
  const BlockSize sa = SizeOf(a), sb = SizeOf(b);
  if (sa.w == 0 || sa.w != sb.w || sa.h != sb.h) return {};
  int64_t left = sa.w, right = -1, top = sa.h, bottom = -1;
  for (int64_t j = 0; j < sa.h; ++j) {
    for (int64_t i = 0; i < sa.w; ++i) {
      const size_t at = kPixelsAt + static_cast<size_t>(j * sa.w + i) * 2;
      if (Get32(a.elements, at) == Get32(b.elements, at)) continue;
      left = std::min(left, i);
      right = std::max(right, i);
      top = std::min(top, j);
      bottom = std::max(bottom, j);
    }
  }
  if (right < 0) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
          static_cast<int>(bottom - top + 1)};
}

uint64_t BlockPrint(const BlockArray& array) {
  const BlockSize size = SizeOf(array);
  if (size.w == 0 || size.w > kW || size.h > PutMemo::kRows) return 0;
  std::array<uint64_t, PutMemo::kRows> rows{};
  for (int64_t j = 0; j < size.h; ++j) {
    const size_t from = kPixelsAt + static_cast<size_t>(j * size.w) * 2;
    rows[static_cast<size_t>(j)] = Fingerprint(array.elements.data() + from, static_cast<size_t>(size.w) * sizeof(uint32_t));
  }
  return Combine(rows.data(), static_cast<size_t>(size.h));
}

bool ShowsBlock(int x, int y, uint64_t print) {
  if (print == 0) return false;
  for (const PutMemo& m : gScreen.surface.putMemos)
    if (m.valid && m.left == x && m.top == y && m.print == print) return true;
  return false;
}

void PutBlockBox(int x, int y, const BlockArray& array, BlockBox box) {
  const BlockSize size = CheckedSize(array);
  if (x < 0 || y < 0) RaiseError(kIllegalFunctionCall);
  const int64_t x0 = std::max<int64_t>(box.x, 0), y0 = std::max<int64_t>(box.y, 0);
  const int64_t x1 = std::min<int64_t>({int64_t{box.x} + box.w, size.w, int64_t{kW} - x});
  const int64_t y1 = std::min<int64_t>({int64_t{box.y} + box.h, size.h, int64_t{kH} - y});
  if (x0 >= x1 || y0 >= y1) return;

  Surface& s = gScreen.surface;
  PutMemo* here = nullptr;
  for (PutMemo& m : s.putMemos)
    if (m.valid && m.left == x && m.top == y && m.w == size.w && m.h == size.h && m.print != 0) here = &m;
  const std::vector<int16_t>& el = array.elements;
  const size_t n = static_cast<size_t>(x1 - x0);
  int64_t firstChanged = -1, lastChanged = -1;
  for (int64_t j = y0; j < y1; ++j) {
    const size_t from = kPixelsAt + static_cast<size_t>(j * size.w + x0) * 2;
    if (!PutArrayRow(el, from, n, static_cast<size_t>((y + j) * kW + x + x0))) continue;
    if (firstChanged < 0) firstChanged = j;
    lastChanged = j;
  }
  if (s.minimised) {
    ForgetPutBlocks(static_cast<int>(x + x0), static_cast<int>(y + y0), static_cast<int>(n), static_cast<int>(y1 - y0));
    return;
  }
  if (firstChanged < 0) return;
  MarkDirty(static_cast<int>(x + x0), static_cast<int>(y + firstChanged), static_cast<int>(n),
            static_cast<int>(lastChanged - firstChanged + 1));
  // Marking forgot the block shown here; it is still shown, with this box.
  if (!here) return;
  here->valid = true;
  for (int64_t j = firstChanged; j <= lastChanged; ++j)
    here->rows[static_cast<size_t>(j)] = PlaneRowPrint(x, y + j, size.w);
  here->print = Combine(here->rows.data(), static_cast<size_t>(size.h));
}
