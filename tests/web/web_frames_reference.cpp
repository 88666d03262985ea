// The desktop's side of the frame comparison: runs one scenario with the
// fonts drawn by FreeType and prints the hash of every frame presented, one a
// line, then the screens it showed; or writes one frame's pixels to a file.
//
//   web_frames_reference SCENARIO
//   web_frames_reference SCENARIO --dump N FILE
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/web/frame_scenarios.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: %s SCENARIO [--dump N FILE]\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const long dump = argc == 5 ? std::strtol(argv[3], nullptr, 10) : -1;
  int index = 0;
  bool written = false;
  const scenarios::Outcome o = scenarios::Run(name, [&](const uint32_t* pixels) {
    if (dump < 0) {
      std::printf("%016" PRIx64 "\n", scenarios::FrameHash(pixels));
    } else if (index == dump) {
      if (FILE* f = std::fopen(argv[4], "wb")) {
        written = std::fwrite(pixels, sizeof(uint32_t), 640 * 432, f) == 640 * 432;
        written = std::fclose(f) == 0 && written;
      }
    }
    ++index;
  });
  if (dump >= 0) return written ? 0 : 1;
  std::printf("exit %d\n", o.exitCode);
  return 0;
}
