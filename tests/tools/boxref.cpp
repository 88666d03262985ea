// Draws the message box the program shows for a text on a screen of a given
// size, with the program's own layout and glyphs, as the expected picture
// for a window test. Prints the box's size and its OK button's rectangle.
// Usage: boxref OUT.ppm SCREEN_W SCREEN_H stop|exclamation|error TEXT
//   TEXT is UTF-8; prints "width height buttonX buttonY buttonW buttonH".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/desktop/box_picture.h"
#include "text/font.h"
#include "text/sjis.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: boxref OUT.ppm SCREEN_W SCREEN_H stop|exclamation|error TEXT\n");
    return 2;
  }
  std::string problem;
  if (!OpenFonts(problem)) {
    std::fprintf(stderr, "boxref: %s\n", problem.c_str());
    return 1;
  }
  const std::string_view kind = argv[4];
  const host::BoxIcon icon = kind == "exclamation" ? host::BoxIcon::Exclamation
                             : kind == "stop"      ? host::BoxIcon::Stop
                                                   : host::BoxIcon::Error;
  const MessageBoxLayout l = LayoutMessageBoxOnScreen(Utf8ToSjis(argv[5]), std::atoi(argv[2]), std::atoi(argv[3]));
  const std::vector<uint32_t> px = DrawMessageBox(l, icon);
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", l.width, l.height);
  for (const uint32_t p : px) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
  std::printf("%d %d %d %d %d %d\n", l.width, l.height, l.button.x, l.button.y, l.button.w, l.button.h);
  return 0;
}
