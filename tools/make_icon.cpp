// Draws the program's desktop icon from its own picture set, at build time,
// and the web app's screenshot of its title screen.
//
// MakePictures runs on the headless host; the yellow UFO block is put down the
// way the game flies it, with the letter "Ａ" printed in its window, and the
// result is read back from the on-screen image. Background reachable from the
// border becomes transparent; the dark window in the UFO stays. The figure is
// then put on square canvases by whole pixels only, so every size is as sharp
// as the game's own picture:
//   - a canvas at least as large as the figure shows it enlarged k times,
//     k = canvas / figure rounded down, each game pixel a k x k block
//     (nearest neighbour);
//   - a canvas a little smaller (at least 7/8 of the figure: the 32 px frame
//     of the 33-pixel UFO) shows it at its own size, the few rows and
//     columns too many left out, spread evenly from the middle (nearest
//     neighbour), so that the UFO fills that frame as it fills the 48 px one;
//   - a smaller canvas shows it reduced d times, d = figure / canvas rounded
//     up, each icon pixel the average of a d x d block of game pixels.
// The figure is centred; the rest of the canvas is transparent. The files are
// written with libpng at its strongest compression.
//
// Usage: make_icon OUTDIR [SIZE...]
// writes OUTDIR/<n>x<n>/apps/typesaber.png for each size (default: the usual
// hicolor sizes 16 to 256).
//        make_icon --ico FILE.ico
// writes the Windows icon: the same picture at 16, 24, 32, 48, 64, 128 and
// 256 pixels in one file.
//        make_icon --maskable FILE.png SIZE
// writes the web app's maskable icon: opaque black to the edges, the figure
// enlarged by whole pixels within the middle 56 % (the square inside the
// circle of 80 % that every mask keeps).
//        make_icon --screenshot FILE.png K
// writes the title screen as the program shows it after five seconds alone,
// each pixel a K x K block.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

#include "host/headless/headless_host.h"
#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "screen/text.h"
#include "shell/game.h"

namespace {

constexpr int kPicture = 33;  // the UFO block is 33 x 33 pixels
// Where the UFO is put: the game puts it 8 pixels left of and 10 pixels above
// the text cell of its letter.
constexpr int kLetterColumn = 2;
constexpr int kLetterRow = 2;
constexpr int kLeft = kLetterColumn * 8 - 8;
constexpr int kTop = kLetterRow * 18 - 10;

// 0xAARRGGBB, straight (not premultiplied) alpha.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

Image MakeImage(int w, int h) {
  Image im;
  im.width = w;
  im.height = h;
  im.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  return im;
}

// The UFO carrying its letter, as the window shows it, fully opaque.
bool DrawUfo(Image& out) {
  HeadlessHost host;
  bool drawn = false;
  const int code = RunProgram(host, "typesaber", [&] {
    MakePictures();
    ClearScreen(0, 0);
    PutBlock(kLeft, kTop, kLeft + kPicture - 1, kTop + kPicture - 1, gGame.ufoPic1, 0);
    SetColor(0, 7);
    LocateCursor(0, kLetterColumn, kLetterRow);
    PrintText(ToFullWidth("A"));
    out = MakeImage(kPicture, kPicture);
    for (int y = 0; y < kPicture; ++y)
      for (int x = 0; x < kPicture; ++x)
        out.at(x, y) = 0xFF000000u |
                       gScreen.surface.screen[static_cast<size_t>((kTop + y) * host::kWidth + kLeft + x)];
    drawn = true;
  });
  return code == 0 && drawn;
}

// Black reachable from the border through black is background: transparent.
void ClearBackground(Image& im) {
  std::vector<std::pair<int, int>> todo;
  auto visit = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= im.width || y >= im.height) return;
    if (im.at(x, y) != 0xFF000000u) return;
    im.at(x, y) = 0;
    todo.emplace_back(x, y);
  };
  for (int x = 0; x < im.width; ++x) { visit(x, 0); visit(x, im.height - 1); }
  for (int y = 0; y < im.height; ++y) { visit(0, y); visit(im.width - 1, y); }
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    visit(x + 1, y); visit(x - 1, y); visit(x, y + 1); visit(x, y - 1);
  }
}

// The smallest rectangle holding every visible pixel.
Image Trim(const Image& im) {
  int x0 = im.width, y0 = im.height, x1 = -1, y1 = -1;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (im.at(x, y) >> 24) {
        x0 = std::min(x0, x); x1 = std::max(x1, x);
        y0 = std::min(y0, y); y1 = std::max(y1, y);
      }
  if (x1 < 0) return MakeImage(0, 0);
  Image out = MakeImage(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.at(x, y) = im.at(x0 + x, y0 + y);
  return out;
}

// The figure centred on a size x size canvas, by whole pixels (see the top).
Image OnCanvas(const Image& fig, int size) {
  Image out = MakeImage(size, size);
  const int longest = std::max(fig.width, fig.height);
  if (size >= longest) {
    const int k = size / longest;
    const int ox = (size - fig.width * k) / 2, oy = (size - fig.height * k) / 2;
    for (int y = 0; y < fig.height * k; ++y)
      for (int x = 0; x < fig.width * k; ++x) out.at(ox + x, oy + y) = fig.at(x / k, y / k);
    return out;
  }
  if (size * 8 >= longest * 7) {
    // Pixel i of n out of m > n is figure pixel (2i + 1) m / 2n: the ones
    // left out lie evenly spread, the first of them in the middle.
    const int w = std::min(fig.width, size), h = std::min(fig.height, size);
    const int ox = (size - w) / 2, oy = (size - h) / 2;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out.at(ox + x, oy + y) = fig.at((2 * x + 1) * fig.width / (2 * w), (2 * y + 1) * fig.height / (2 * h));
    return out;
  }
  const int d = (longest + size - 1) / size;
  const int w = (fig.width + d - 1) / d, h = (fig.height + d - 1) / d;
  const int ox = (size - w) / 2, oy = (size - h) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Averaged with premultiplied alpha, so transparent pixels add no black;
      // pixels beyond the figure count as transparent.
      uint64_t a = 0, r = 0, g = 0, b = 0;
      for (int j = y * d; j < std::min(fig.height, (y + 1) * d); ++j) {
        for (int i = x * d; i < std::min(fig.width, (x + 1) * d); ++i) {
          const uint32_t p = fig.at(i, j);
          const uint32_t pa = p >> 24;
          a += pa;
          r += pa * ((p >> 16) & 0xFF);
          g += pa * ((p >> 8) & 0xFF);
          b += pa * (p & 0xFF);
        }
      }
      const uint64_t n = static_cast<uint64_t>(d) * static_cast<uint64_t>(d);
      if (a == 0) continue;
      const auto channel = [&](uint64_t c) { return static_cast<uint32_t>((c + a / 2) / a); };
      const uint32_t alpha = static_cast<uint32_t>((a + n / 2) / n);
      out.at(ox + x, oy + y) = (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
    }
  }
  return out;
}

// --- the PNG file, through libpng -------------------------------------------

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// libpng reports an error by jumping back to the setjmp in EncodePngRows, so
// nothing between the two may own anything: this function's locals are plain
// values and pointers, and the rows and the output are made by the caller.
bool EncodePngRows(std::vector<uint8_t>* out, int width, int height, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, FlushNothing);
  // The smallest file: the icons are written once and read many times.
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// 8-bit RGBA rows, straight alpha, as PNG stores them.
bool EncodePng(const Image& im, std::vector<uint8_t>& out) {
  const size_t stride = 4 * static_cast<size_t>(im.width);
  std::vector<png_byte> bytes(stride * static_cast<size_t>(im.height));
  std::vector<png_bytep> rows(static_cast<size_t>(im.height));
  for (int y = 0; y < im.height; ++y) {
    png_bytep row = bytes.data() + stride * static_cast<size_t>(y);
    rows[static_cast<size_t>(y)] = row;
    for (int x = 0; x < im.width; ++x) {
      const uint32_t p = im.at(x, y);
      row[4 * x + 0] = static_cast<png_byte>(p >> 16);
      row[4 * x + 1] = static_cast<png_byte>(p >> 8);
      row[4 * x + 2] = static_cast<png_byte>(p);
      row[4 * x + 3] = static_cast<png_byte>(p >> 24);
    }
  }
  out.clear();
  return EncodePngRows(&out, im.width, im.height, rows.data());
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool WritePng(const std::filesystem::path& path, const Image& im) {
  std::vector<uint8_t> bytes;
  return EncodePng(im, bytes) && WriteFile(path, bytes);
}

// --- the Windows icon ---------------------------------------------------------
// One .ico holding every size Windows asks for: the small ones as 32-bit
// bitmaps with their 1-bit mask (what every reader of icons understands), the
// large ones as PNG, which Windows reads from Vista on and which keeps the
// program small: the figure is whole-pixel blocks, so PNG takes a few hundred
// bytes where a 128-pixel bitmap takes 66 KB.
constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kIcoFirstPng = 64;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A DIB as icons store it: the header gives twice the height (colour rows,
// then mask rows), both bottom-up; colours are BGRA with straight alpha; a
// mask bit is set where the pixel is fully transparent.
std::vector<uint8_t> IconBitmap(const Image& im) {
  const auto w = static_cast<uint32_t>(im.width), h = static_cast<uint32_t>(im.height);
  const uint32_t maskStride = (w + 31) / 32 * 4;
  std::vector<uint8_t> out;
  Put32(out, 40);  // BITMAPINFOHEADER
  Put32(out, w);
  Put32(out, 2 * h);
  Put16(out, 1);   // planes
  Put16(out, 32);  // bits per pixel
  Put32(out, 0);   // BI_RGB
  Put32(out, 4 * w * h + maskStride * h);
  for (int i = 0; i < 4; ++i) Put32(out, 0);  // resolution, palette
  for (int y = im.height - 1; y >= 0; --y)
    for (int x = 0; x < im.width; ++x) {
      const uint32_t p = im.at(x, y);
      out.push_back(static_cast<uint8_t>(p));
      out.push_back(static_cast<uint8_t>(p >> 8));
      out.push_back(static_cast<uint8_t>(p >> 16));
      out.push_back(static_cast<uint8_t>(p >> 24));
    }
  for (int y = im.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < im.width; ++x)
      if ((im.at(x, y) >> 24) == 0) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

bool WriteIco(const std::filesystem::path& path, const Image& figure) {
  std::vector<std::vector<uint8_t>> images;
  for (const int size : kIcoSizes) {
    const Image im = OnCanvas(figure, size);
    std::vector<uint8_t> data;
    if (size >= kIcoFirstPng) {
      if (!EncodePng(im, data)) return false;
    } else {
      data = IconBitmap(im);
    }
    images.push_back(std::move(data));
  }
  // ICONDIR, then one 16-byte ICONDIRENTRY per image, then the images.
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // an icon, not a cursor
  Put16(out, static_cast<uint32_t>(images.size()));
  auto offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = kIcoSizes[i];
    out.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));  // 0 stands for 256
    out.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);   // planes
    Put16(out, 32);  // bits per pixel
    Put32(out, static_cast<uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& data : images) out.insert(out.end(), data.begin(), data.end());
  return WriteFile(path, out);
}

}  // namespace

// The figure, trimmed, with its background transparent; empty on failure.
Image DrawFigure() {
  Image ufo;
  if (!DrawUfo(ufo)) {
    std::fprintf(stderr, "make_icon: the picture set could not be drawn\n");
    return MakeImage(0, 0);
  }
  ClearBackground(ufo);
  const Image figure = Trim(ufo);
  if (figure.width == 0) std::fprintf(stderr, "make_icon: the UFO picture is empty\n");
  return figure;
}

int WriteIcoMain(const std::filesystem::path& path) {
  const Image figure = DrawFigure();
  if (figure.width == 0) return 1;
  if (!WriteIco(path, figure)) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int WriteMaskableMain(const std::filesystem::path& path, int size) {
  const Image figure = DrawFigure();
  if (figure.width == 0) return 1;
  const int inner = size * 56 / 100;
  const Image middle = OnCanvas(figure, inner);
  Image out = MakeImage(size, size);
  const int o = (size - inner) / 2;
  for (uint32_t& p : out.pixels) p = 0xFF000000u;
  for (int y = 0; y < inner; ++y)
    for (int x = 0; x < inner; ++x)
      if (const uint32_t p = middle.at(x, y); p >> 24) out.at(o + x, o + y) = p;
  if (!WritePng(path, out)) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int WriteScreenshotMain(const std::filesystem::path& path, int k) {
  HeadlessHost host;
  host.CloseAt(5000);
  gGame = GameState{};
  RunProgram(host, "typesaber", MainSequence);
  if (host.lastFrame.size() != static_cast<size_t>(host::kWidth) * host::kHeight) {
    std::fprintf(stderr, "make_icon: the title screen was not drawn\n");
    return 1;
  }
  Image out = MakeImage(host::kWidth * k, host::kHeight * k);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.at(x, y) = 0xFF000000u | host.lastFrame[static_cast<size_t>((y / k) * host::kWidth + x / k)];
  if (!WritePng(path, out)) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--ico") return WriteIcoMain(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--maskable") {
    const int size = std::atoi(argv[3]);
    if (size < 48 || size > 1024) {
      std::fprintf(stderr, "make_icon: bad size %s\n", argv[3]);
      return 2;
    }
    return WriteMaskableMain(argv[2], size);
  }
  if (argc == 4 && std::string(argv[1]) == "--screenshot") {
    const int k = std::atoi(argv[3]);
    if (k < 1 || k > 4) {
      std::fprintf(stderr, "make_icon: bad scale %s\n", argv[3]);
      return 2;
    }
    return WriteScreenshotMain(argv[2], k);
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s OUTDIR [SIZE...]\n       %s --ico FILE.ico\n       %s --maskable FILE.png SIZE\n"
                 "       %s --screenshot FILE.png K\n", argv[0], argv[0], argv[0], argv[0]);
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    if (n < 1 || n > 1024) {
      std::fprintf(stderr, "make_icon: bad size %s\n", argv[i]);
      return 2;
    }
    sizes.push_back(n);
  }
  if (sizes.empty()) sizes = {16, 22, 24, 32, 48, 64, 128, 256};

  const Image figure = DrawFigure();
  if (figure.width == 0) return 1;

  for (const int size : sizes) {
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = outDir / dim / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !WritePng(dir / "typesaber.png", OnCanvas(figure, size))) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", (dir / "typesaber.png").c_str());
      return 1;
    }
  }
  return 0;
}
