// The desktop's side of the browser tests, drawn with FreeType and iconv.
//
//   web_reference frames SCENARIO          the hash of every frame of a scenario
//                                          (one a line), then "exit N"
//   web_reference frames SCENARIO N FILE   frame N's pixels (0xAARRGGBB) into FILE
//   web_reference title FILE               the title screen as it waits for a
//                                          key: 640 x 432 RGBA bytes into FILE
//   web_reference glyphs FILE              JSON: the 16 x 18 masks of the
//                                          full-width capitals and digits
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "screen/lifecycle.h"
#include "shell/game.h"
#include "tests/web/frame_scenarios.h"
#include "text/font.h"
#include "text/sjis.h"

namespace {

bool WriteBytes(const char* path, const void* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

int Frames(int argc, char** argv) {
  const std::string name = argv[2];
  const long dump = argc == 5 ? std::strtol(argv[3], nullptr, 10) : -1;
  int index = 0;
  bool written = false;
  const scenarios::Outcome o = scenarios::Run(name, [&](const uint32_t* pixels) {
    if (dump < 0) {
      std::printf("%016" PRIx64 "\n", scenarios::FrameHash(pixels));
    } else if (index == dump) {
      written = WriteBytes(argv[4], pixels, size_t{640} * 432 * 4);
    }
    ++index;
  });
  if (dump >= 0) return written ? 0 : 1;
  std::printf("exit %d\n", o.exitCode);
  return 0;
}

// The program left alone on its title screen for five seconds.
int Title(const char* path) {
  HeadlessHost host;
  host.CloseAt(5000);
  gGame = GameState{};
  RunProgram(host, "typesaber", MainSequence);
  std::vector<uint8_t> rgba;
  rgba.reserve(host.lastFrame.size() * 4);
  for (uint32_t p : host.lastFrame) {
    rgba.push_back(static_cast<uint8_t>(p >> 16));
    rgba.push_back(static_cast<uint8_t>(p >> 8));
    rgba.push_back(static_cast<uint8_t>(p));
    rgba.push_back(255);
  }
  return WriteBytes(path, rgba.data(), rgba.size()) ? 0 : 1;
}

int Glyphs(const char* path) {
  std::string problem;
  if (!OpenFonts(problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  std::string json = "{";
  const std::string names = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (char c : names) {
    // Ａ is 8260 and ０ is 824F in CP932; the rest follow in order.
    const uint16_t code = static_cast<uint16_t>(c >= 'A' ? 0x8260 + (c - 'A') : 0x824F + (c - '0'));
    const GlyphBitmap& g = TextGlyph(code);
    std::string rows;
    for (int y = 0; y < 18; ++y) {
      for (int x = 0; x < 16; ++x) {
        const int gx = x - g.left, gy = y - g.top;
        const bool set = gx >= 0 && gy >= 0 && gx < g.width && gy < g.height &&
                         g.bits[static_cast<size_t>(gy * g.width + gx)];
        rows += set ? '1' : '0';
      }
    }
    if (json.size() > 1) json += ",";
    json += "\"" + std::string(1, c) + "\":\"" + rows + "\"";
  }
  json += "}\n";
  return WriteBytes(path, json.data(), json.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "frames" && (argc == 3 || argc == 5)) return Frames(argc, argv);
  if (what == "title" && argc == 3) return Title(argv[2]);
  if (what == "glyphs" && argc == 3) return Glyphs(argv[2]);
  std::fprintf(stderr, "usage: %s frames SCENARIO [N FILE] | title FILE | glyphs FILE\n", argv[0]);
  return 2;
}
