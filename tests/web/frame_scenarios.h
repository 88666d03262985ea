// Scripted runs of the whole program on the headless host that between them
// show every screen the game has, for comparing the frames the desktop's
// fonts draw with the frames the browser's glyph atlas draws. The same
// scenario runs in two programs, one linked with each; on the virtual clock
// both present the same sequence of frames unless a glyph differs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scenarios {

const std::vector<std::string>& Names();

struct Outcome {
  int exitCode = -1;
  int frames = 0;
  std::vector<std::string> screens;  // the screens the run was seen to show
};

// Runs the scenario; `frame` sees every presented frame (640 x 432, 0xAARRGGBB).
Outcome Run(const std::string& name, const std::function<void(const uint32_t*)>& frame);

uint64_t FrameHash(const uint32_t* pixels);

}  // namespace scenarios
