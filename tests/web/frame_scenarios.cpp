/*
 * Plays the whole game on the headless host under a named script and reports the exit code, the
 * number of frames and the screens seen. Run lets Script set up a fresh Session, hooks the host's
 * present and poll callbacks, then hands control to RunProgram until the game ends. During the run
 * Look reads the global screen's text at each poll; afterwards Finish adds what the scripted
 * player recorded.
 */
#include "tests/web/frame_scenarios.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "screen/display.h"
#include "host/headless/headless_host.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "shell/game.h"
#include "tests/support/player.h"

namespace scenarios {

namespace {

using player::Game;
using player::ScriptedPlayer;

// The whole text plane as UTF-8, one row a line.
std::string TextPlaneUtf8() {
  std::string all;
  for (const auto& line : gScreen.surface.text) {
    // A row is gathered as bytes before conversion, since a double-byte character spans two cells
    // and would be broken if each cell were converted alone.
    std::string bytes;
    for (const TextCell& c : line) bytes += static_cast<char>(c.byte);
    all += SjisToUtf8(bytes) + "\n";
  }
  return all;
}

struct Session {
  HeadlessHost host;
  ScriptedPlayer player;
  bool usePlayer = true;
  std::map<std::string, bool> seen;

  // Marks are never taken back, so a screen counts even if only one poll caught it.
  void Mark(const std::string& screen) { seen[screen] = true; }

  // Looks at the screen whenever the program looks for events.
  void Look() {
    if (player::CellsHold(38, 10, SJ("　３"))) Mark("countdown");
    const std::string text = TextPlaneUtf8();
    if (text.find("中断しました タイプセイバー[") != std::string::npos) Mark("break report");
    if (text.find("行]:エラー[75]") != std::string::npos) Mark("error report");
  }

  Outcome Finish(int code) {
    Outcome o;
    o.exitCode = code;
    if (player.titleScreens > 0) Mark("title");
    for (const Game& g : player.games) {
      if (!g.ufos.empty()) Mark("UFO");
      if (g.ufosLeft < 30) Mark("hit");
      if (g.rocketsLeft < 3) Mark("landing");
      if (g.passScreen) Mark("pass");
      if (g.perfectLine) Mark("perfect line");
      if (g.gameOverText) Mark("game over");
    }
    if (player.closingScreen) Mark("closing screen");
    // The map yields each name once in byte order, not in order of appearance: "UFO" comes before
    // "break report".
    for (const auto& [screen, yes] : seen)
      if (yes) o.screens.push_back(screen);
    return o;
  }
};

void Script(const std::string& name, Session& r) {
  ScriptedPlayer& p = r.player;
  if (name == "passes") {
    p.modes = "1234";
  } else if (name == "misses") {
    p.modes = "2";
    p.onUfo = player::MissFiveTimes();
  } else if (name == "landings") {
    p.modes = "3";
    p.onUfo = player::NeverShoot;
  } else if (name == "break") {
    r.usePlayer = false;
    r.host.TypeAt(1500, "\x03");
    r.host.TypeAt(3000, "x");
  } else if (name == "error") {
    r.usePlayer = false;
    r.host.refuseTextInputOff = true;  // error 75 at start-up
    r.host.TypeAt(3000, "x");
  } else {
    // Thrown before Run resets the game state or starts the program.
    throw std::invalid_argument("no scenario " + name);
  }
}

}  // namespace

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {"passes", "misses", "landings", "break", "error"};
  return names;
}

Outcome Run(const std::string& name, const std::function<void(const uint32_t*)>& frame) {
  auto r = std::make_unique<Session>();
  Script(name, *r);
  gGame = GameState{};
  int frames = 0;
  r->host.onPresent = [&](const uint32_t* pixels) {
    ++frames;
    frame(pixels);
  };
  if (r->usePlayer) r->player.Attach(r->host);
  // Read after Attach, so that a poll hook set there is kept and runs before Look; without a
  // player it may be empty.
  const auto inner = r->host.onPoll;
  r->host.onPoll = [&r, inner](HeadlessHost& h) {
    if (inner) inner(h);
    r->Look();
  };
  const int code = RunProgram(r->host, "typesaber", MainSequence);
  r->host.onPoll = nullptr;
  Outcome o = r->Finish(code);
  o.frames = frames;
  return o;
}

uint64_t FrameHash(const uint32_t* pixels) {
  uint64_t h = 1469598103934665603ull;
  // Each pixel is folded in as one 32-bit value, and the order counts.
  for (size_t i = 0; i < static_cast<size_t>(host::kWidth) * host::kHeight; ++i) {
    h = (h ^ pixels[i]) * 1099511628211ull;
  }
  return h;
}

}  // namespace scenarios
