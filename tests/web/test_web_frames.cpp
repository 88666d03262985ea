// Pixel identity of the browser's drawing: every frame of every scenario,
// drawn here from the glyph atlas and the CP932 tables, equals the frame the
// desktop draws with FreeType and iconv (web_reference, run as a
// separate program since the two link different font code).
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/web/frame_scenarios.h"

namespace {

// One scenario's output from the reference program: a hash per presented frame, in order, and the
// closing line, such as "exit 0". An empty exitLine means the program could not be started or
// stopped before its end.
struct Reference {
  std::vector<uint64_t> hashes;
  std::string exitLine;
};

Reference RunReference(const std::string& scenario) {
  Reference r;
  // The program's path is quoted for the shell but the scenario is not, so a scenario's name has
  // to be a plain shell word.
  const std::string command = std::string("'") + WEB_REFERENCE + "' frames " + scenario;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char line[64];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (s.rfind("exit ", 0) == 0) {
      r.exitLine = s;
    } else {
      // Any line but the exit line must be a hexadecimal hash, since std::stoull throws when it
      // finds no digits.
      r.hashes.push_back(std::stoull(s, nullptr, 16));
    }
  }
  pclose(pipe);
  return r;
}

// Where two frames differ: how many pixels, and their bounding box.
std::string Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // The box starts inside out, so the first differing pixel sets all four edges. Differences at
  // (3, 5) and (10, 2) give x 3-10, y 2-5.
  int n = 0, x0 = 640, y0 = 432, x1 = -1, y1 = -1;
  for (int y = 0; y < 432; ++y) {
    for (int x = 0; x < 640; ++x) {
      const size_t i = static_cast<size_t>(y * 640 + x);
      if (a[i] == b[i]) continue;
      ++n;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  std::ostringstream s;
  s << n << " pixels differ, within x " << x0 << "-" << x1 << ", y " << y0 << "-" << y1;
  return s.str();
}

class WebFrames : public ::testing::TestWithParam<std::string> {};

TEST_P(WebFrames, EveryFrameEqualsTheDesktops) {
  const std::string scenario = GetParam();
  std::vector<uint64_t> hashes;
  const scenarios::Outcome o =
      scenarios::Run(scenario, [&](const uint32_t* pixels) { hashes.push_back(scenarios::FrameHash(pixels)); });
  const Reference ref = RunReference(scenario);
  // Checked before the hashes, or a reference run cut short would be reported as a difference in
  // frames.
  ASSERT_FALSE(ref.exitLine.empty()) << "the reference program did not run to its end";
  EXPECT_EQ("exit " + std::to_string(o.exitCode), ref.exitLine);
  // Two runs that presented nothing would otherwise compare as equal.
  ASSERT_GE(hashes.size(), 2u);

  std::string screens;
  for (const std::string& s : o.screens) screens += s + ", ";
  std::printf("[ scenario ] %s: %zu frames; showed %s\n", scenario.c_str(), hashes.size(), screens.c_str());

  // The length of the common beginning, which is also the index of the first differing frame: if
  // frames 0 to 2 agree and frame 3 does not, first is 3.
  size_t first = 0;
  while (first < hashes.size() && first < ref.hashes.size() && hashes[first] == ref.hashes[first]) ++first;
  if (first == hashes.size() && first == ref.hashes.size()) return;
  if (first >= hashes.size() || first >= ref.hashes.size()) {
    FAIL() << "the atlas run presented " << hashes.size() << " frames, the desktop's " << ref.hashes.size()
           << "; the first " << first << " are equal";
  }
  // The first frame that differs: both, pixel by pixel.
  std::vector<uint32_t> mine;
  // The first run kept only hashes, so the scenario runs again for the pixels. This relies on it
  // presenting the same frames each time; the count starts at 0, as the reference program's N
  // does.
  int index = 0;
  scenarios::Run(scenario, [&](const uint32_t* pixels) {
    if (index++ == static_cast<int>(first)) mine.assign(pixels, pixels + 640 * 432);
  });
  const std::string file = ::testing::TempDir() + "web_frame_" + scenario + ".raw";
  const std::string command =
      std::string("'") + WEB_REFERENCE + "' frames " + scenario + " " + std::to_string(first) + " '" + file + "'";
  // Exit status 0 means that the frame was reached and written in full.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint32_t> theirs(640 * 432);
  in.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size() * 4));
  FAIL() << "frame " << first << " of " << hashes.size() << " differs from the desktop's: " << Difference(mine, theirs);
}

// The scenario names become test name suffixes, so they must be unique and made of ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryScreen, WebFrames, ::testing::ValuesIn(scenarios::Names()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// Between them the scenarios show every screen the game has.
TEST(WebFramesCoverage, TheScenariosShowEveryScreen) {
  std::vector<std::string> all;
  for (const std::string& name : scenarios::Names()) {
    const scenarios::Outcome o = scenarios::Run(name, [](const uint32_t*) {});
    all.insert(all.end(), o.screens.begin(), o.screens.end());
  }
  for (const char* screen : {"title", "countdown", "UFO", "hit", "landing", "pass", "perfect line", "game over",
                             "closing screen", "break report", "error report"}) {
    EXPECT_NE(std::find(all.begin(), all.end(), screen), all.end()) << screen;
  }
}

}  // namespace
