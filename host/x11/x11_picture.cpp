/*
 * Draws rectangles of a picture of 32-bit RGB words, host::kWidth to a row, into an X window,
 * enlarged by a whole factor. SetUp comes first: it learns the screen's pixel format and makes the
 * graphics context that Put and Fill draw with. Put sends the caller's pixels as they are when
 * format and scale allow, and otherwise converts them in scratch_. Put and Fill mark the work as
 * queued, and Flush pushes it to the server.
 */
#include "host/x11/x11_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>

namespace {

// A mask's lowest bit and its width.
void MaskPlace(unsigned long mask, int& shift, int& bits) {
  // countr_zero of 0 would give the full width of the type, too far for PixelOf to shift by. The
  // mask 0xF800 gives shift 11 and 5 bits.
  shift = mask ? std::countr_zero(mask) : 0;
  bits = std::popcount(mask);
}

// Depth counts the colour bits, this the bits a pixel takes in an image: depth 24 is often stored
// in 32. A depth the server does not list gives 0, which SetUp refuses.
int BitsPerPixelOf(Display* d, int depth) {
  int count = 0, bpp = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(d, &count)) {
    for (int i = 0; i < count; ++i)
      if (formats[i].depth == depth) bpp = formats[i].bits_per_pixel;
    XFree(formats);
  }
  return bpp;
}

}  // namespace

// The display must still be open here, since XFreeGC uses it.
X11Picture::~X11Picture() {
  if (whole_) {
    whole_->data = nullptr;  // the caller's pixels
    XDestroyImage(whole_);
  }
  if (gc_) XFreeGC(display_, gc_);
}

bool X11Picture::SetUp(Display* d, XWindow w, std::string& why) {
  const int screen = DefaultScreen(d);
  Visual* v = DefaultVisual(d, screen);
  depth_ = DefaultDepth(d, screen);
  bitsPerPixel_ = BitsPerPixelOf(d, depth_);
  const bool trueColour = v && (v->c_class == TrueColor || v->c_class == DirectColor);
  if (!trueColour || (depth_ != 15 && depth_ != 16 && depth_ != 24) ||
      (bitsPerPixel_ != 16 && bitsPerPixel_ != 32)) {
    const std::string n = std::to_string(depth_);
    why = "the screen has " + n + "-bit colour (depth " + n +
          "), which this program cannot draw on: it needs a screen of depth 15, 16 or 24. Start the X server or "
          "the session at depth 24";
    return false;
  }
  MaskPlace(v->red_mask, shift_[0], bits_[0]);
  MaskPlace(v->green_mask, shift_[1], bits_[1]);
  MaskPlace(v->blue_mask, shift_[2], bits_[2]);
  display_ = d;
  window_ = w;
  gc_ = XCreateGC(d, w, 0, nullptr);
  native_ = depth_ == 24 && bitsPerPixel_ == 32 && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 &&
            v->blue_mask == 0xFF;
  if (native_) {
    whole_ = XCreateImage(d, v, 24, ZPixmap, 0, nullptr, host::kWidth, host::kHeight, 32, host::kWidth * 4);
    // Without the shared image Put still works, by converting. The byte order is this machine's,
    // as the pixels are words in memory; Xlib swaps them if the server's differs.
    if (!whole_) native_ = false;
    else whole_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  }
  return true;
}

// With masks of 5, 6 and 5 bits, 0xFF8040 becomes 31 << 11 | 32 << 5 | 8, which is 0xFC08.
uint32_t X11Picture::PixelOf(uint32_t rgb) const {
  uint32_t p = 0;
  for (int c = 0; c < 3; ++c) {
    const uint32_t value = (rgb >> (16 - 8 * c)) & 0xFF;
    p |= (bits_[c] >= 8 ? value << (bits_[c] - 8) : value >> (8 - bits_[c])) << shift_[c];
  }
  return p;
}

void X11Picture::Put(const uint32_t* pixels, host::Rect r, const PictureView& v) {
  // Only what the view shows.
  const int x0 = std::max({r.x, v.x, 0}), y0 = std::max({r.y, v.y, 0});
  const int x1 = std::min({r.x + r.w, v.x + v.w, host::kWidth}), y1 = std::min({r.y + r.h, v.y + v.h, host::kHeight});
  if (x1 <= x0 || y1 <= y0 || !gc_) return;
  const int k = v.k;
  // The view's corner lands at the window's (0, 0): with v.x 100 and k 2, picture column 110 goes
  // to 20.
  const int dx = (x0 - v.x) * k, dy = (y0 - v.y) * k;
  const int w = x1 - x0, h = y1 - y0;
  queued_ = true;
  if (native_ && k == 1) {
    whole_->data = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels));
    XPutImage(display_, window_, gc_, whole_, x0, y0, dx, dy, static_cast<unsigned>(w), static_cast<unsigned>(h));
    // XPutImage is done with the pixels when it returns, so no pointer to the caller's buffer is
    // kept.
    whole_->data = nullptr;
    return;
  }
  // The pixels made for the window, row after row, k times over, in bands
  // of at most about a megabyte: a whole window at a large scale is sent
  // without ever being made whole.
  const int dw = w * k;
  // Rows are padded to whole 32-bit words: 5 pixels of 16 bits take 3 words.
  const int wordsPerRow = bitsPerPixel_ == 32 ? dw : (dw + 1) / 2;
  constexpr int kBandWords = 1 << 18;
  // Counted in picture rows: 640 pixels at k 2 and 32 bits make 1280 words a row, so 262144 / 2560
  // gives 102. At least 1, or the loop would never advance.
  const int bandRows = std::max(1, kBandWords / (wordsPerRow * k));
  for (int band = 0; band < h; band += bandRows) {
    const int rows = std::min(bandRows, h - band);
    const int dh = rows * k;
    scratch_.resize(static_cast<size_t>(wordsPerRow) * static_cast<size_t>(dh));
    for (int y = 0; y < rows; ++y) {
      const uint32_t* src = pixels + static_cast<size_t>(y0 + band + y) * host::kWidth + x0;
      uint32_t* row32 = scratch_.data() + static_cast<size_t>(y) * k * wordsPerRow;
      if (bitsPerPixel_ == 32) {
        for (int x = 0; x < w; ++x) std::fill_n(row32 + x * k, k, native_ ? src[x] & 0xFFFFFF : PixelOf(src[x]));
      } else {
        auto* row16 = reinterpret_cast<uint16_t*>(row32);
        for (int x = 0; x < w; ++x) std::fill_n(row16 + x * k, k, static_cast<uint16_t>(PixelOf(src[x])));
      }
      // The first of the k window rows is finished; the others are copies of it.
      for (int i = 1; i < k; ++i) std::copy_n(row32, wordsPerRow, row32 + static_cast<size_t>(i) * wordsPerRow);
    }
    XImage* image = XCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)),
                                 static_cast<unsigned>(depth_), ZPixmap, 0, reinterpret_cast<char*>(scratch_.data()),
                                 static_cast<unsigned>(dw), static_cast<unsigned>(dh), bitsPerPixel_, wordsPerRow * 4);
    if (!image) return;
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XPutImage(display_, window_, gc_, image, 0, 0, dx, dy + band * k, static_cast<unsigned>(dw),
              static_cast<unsigned>(dh));
    // scratch_ owns this memory, and XDestroyImage would free it.
    image->data = nullptr;
    XDestroyImage(image);
  }
}

// Takes window pixels, neither scaled nor shifted by a view, unlike Put.
void X11Picture::Fill(int x, int y, int w, int h, uint8_t grey) {
  if (w <= 0 || h <= 0 || !gc_) return;
  XSetForeground(display_, gc_, PixelOf(uint32_t{grey} << 16 | uint32_t{grey} << 8 | grey));
  XFillRectangle(display_, window_, gc_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  queued_ = true;
}

// True only if something was queued since the last call; a second call in a row returns false and
// writes nothing.
bool X11Picture::Flush() {
  if (!queued_) return false;
  queued_ = false;
  XFlush(display_);
  return true;
}
