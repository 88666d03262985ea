// Counts the pixels of one colour in rectangles of a screenshot, so window
// tests can check what a picture shows without an image library.
// Usage: pixcount FILE.ppm "x y w h r g b" ...   (one count printed a line)
// FILE is a binary PPM (P6, maxval 255), e.g. from `convert shot.png shot.ppm`.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadToken(std::istream& in, std::string& token) {
  token.clear();
  char c;
  while (in.get(c)) {
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      token += c;
      break;
    }
  }
  while (in.get(c) && !std::isspace(static_cast<unsigned char>(c))) token += c;
  return !token.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pixcount FILE.ppm \"x y w h r g b\" ...\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string magic, ws, hs, ms;
  if (!ReadToken(in, magic) || magic != "P6" || !ReadToken(in, ws) || !ReadToken(in, hs) ||
      !ReadToken(in, ms) || ms != "255") {
    std::fprintf(stderr, "pixcount: %s is no 8-bit binary PPM\n", argv[1]);
    return 2;
  }
  const int width = std::stoi(ws), height = std::stoi(hs);
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
    std::fprintf(stderr, "pixcount: %s is cut short\n", argv[1]);
    return 2;
  }
  for (int a = 2; a < argc; ++a) {
    std::istringstream q(argv[a]);
    int x, y, w, h, r, g, b;
    if (!(q >> x >> y >> w >> h >> r >> g >> b)) {
      std::fprintf(stderr, "pixcount: bad query '%s'\n", argv[a]);
      return 2;
    }
    long count = 0;
    for (int j = std::max(y, 0); j < std::min(y + h, height); ++j) {
      for (int i = std::max(x, 0); i < std::min(x + w, width); ++i) {
        const unsigned char* p = &rgb[(static_cast<size_t>(j) * width + i) * 3];
        if (p[0] == r && p[1] == g && p[2] == b) ++count;
      }
    }
    std::printf("%ld\n", count);
  }
  return 0;
}
