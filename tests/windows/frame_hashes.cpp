// The frames of the scenarios of tests/web, drawn by the Windows build (the
// atlas's text, mingw's compiler and C library), in the form of
// `web_reference frames`: tests/windows/test_frames.sh compares the two.
//   frame_hashes names          the scenarios, one a line
//   frame_hashes SCENARIO       the hash of every frame, one a line, then "exit N"
#include <cinttypes>
#include <cstdio>
#include <string>

#include "tests/web/frame_scenarios.h"

int main(int argc, char** argv) {
  const std::string what = argc == 2 ? argv[1] : "";
  if (what == "names") {
    for (const std::string& n : scenarios::Names()) std::printf("%s\n", n.c_str());
    return 0;
  }
  for (const std::string& n : scenarios::Names()) {
    if (n != what) continue;
    const scenarios::Outcome o = scenarios::Run(n, [](const uint32_t* pixels) {
      std::printf("%016" PRIx64 "\n", scenarios::FrameHash(pixels));
    });
    std::printf("exit %d\n", o.exitCode);
    return 0;
  }
  std::fprintf(stderr, "usage: %s names | SCENARIO\n", argv[0]);
  return 2;
}
