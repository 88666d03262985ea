// A scripted player for whole games on the headless host.
//
// It sits in the host's onPoll: it chooses the practice modes on the title
// screen, reads the letter of each UFO from the game state and types it, and
// answers the pass screen with Space. Once its modes are used up it leaves
// with Esc. Along the way it records what it saw, game by game. A test may
// have it see the title screen only once its menu is drawn, leave the pass
// screen unanswered, stay on the last title screen, or stop at its moment.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "screen/display.h"
#include "screen/state.h"
#include "shell/game.h"
#include "text/sjis.h"

namespace player {

// True when the text plane holds exactly these Shift-JIS bytes from (column, row).
inline bool CellsHold(int column, int row, const Text& sjis) {
  if (column + static_cast<int>(sjis.size()) > kColumns) return false;
  const auto& line = gScreen.surface.text[static_cast<size_t>(row)];
  for (size_t i = 0; i < sjis.size(); ++i) {
    if (line[static_cast<size_t>(column) + i].byte != static_cast<uint8_t>(sjis[i])) return false;
  }
  return true;
}

// The screens the player tells apart, by their text.
inline bool TitleLineShown() { return CellsHold(28, 1, SJ("ブラインドタッチ練習ソフト")); }
// The title screen's menu drawn to its last line: its key loop has begun.
inline bool TitleKeyLoopShown() { return TitleLineShown() && CellsHold(22, 17, SJ("　   ４  チャレンジモード")); }
inline bool PassPromptShown() { return CellsHold(28, 14, SJ(" スペースキーを押して下さい！")); }
inline bool ClosingTextShown() { return CellsHold(28, 12, SJ("タイプセイバーを終了しました。")); }

// The expected step interval for a number of UFOs left, in milliseconds: a
// step comes once the elapsed hundredths exceed 5 x max(ufosLeft - 10, 1).
inline int32_t StepMillis(float ufosLeft) {
  const int speed = std::max(static_cast<int>(ufosLeft) - 10, 1);
  return (5 * speed + 1) * 10;
}

// Milliseconds from one clock reading to a later one, across midnight.
inline int32_t MillisBetween(int32_t from, int32_t to) {
  int32_t d = to - from;
  if (d < 0) d += 86400000;
  return d;
}

struct Ufo {
  int number = 0;  // 1-based within its game
  int letterSet = 0;
  int letterIndex = 0;
  std::string letter;
  int x = 0;  // ufoColumn x cellWidth when first seen
  int64_t seenMs = 0;
  float ufosLeft = 0, rocketsLeft = 0;
  int beepsAtSight = 0;  // the host's beep count when first seen
  int stage = 0;  // free for the test's script: 0 until the player acted
};

// A value of stepStartMillis as the player saw it change.
struct Step {
  int32_t startMillis = 0;
  float ufosLeft = 0, rocketsLeft = 0, missCount = 0;
  int64_t seenMs = 0;  // virtual time the change was seen
};

struct Game {
  char mode = 0;
  std::vector<Ufo> ufos;
  // The first entry is the start of the first interval, right after the countdown.
  std::vector<Step> steps;
  std::set<int> ufoXs;  // every x a UFO was seen flying at
  bool passScreen = false;
  bool perfectLine = false;
  bool gameOverText = false;  // the large yellow text of the game-over sequence
  float ufosLeft = 0, rocketsLeft = 0, missCount = 0;  // at the end
  int beepsAtCountdownEnd = -1;
};

class ScriptedPlayer {
 public:
  // Title-screen choices, one game each; Esc once they are used up.
  std::string modes;
  int64_t reactionMs = 40;
  bool lowercase = false;
  // Pump at every statement, so that nothing the program shows between two
  // statements escapes the player.
  bool watchEveryStatement = false;
  // The player closes the window when the virtual clock passes this.
  int64_t virtualLimitMs = 30 * 60 * 1000;
  // A title screen counts once its menu's last line is drawn too, not as soon
  // as its title line is: the mode key then comes after the key loop began.
  bool titleNeedsMenu = false;
  bool answerPassScreen = true;  // with Space, 50 ms after its prompt shows
  // Once the modes are used up; otherwise the player waits on the title screen.
  bool leaveWithEsc = true;

  // Called on every poll while a UFO is on its way; the default types its
  // letter once, reactionMs after first seeing it.
  std::function<void(ScriptedPlayer&, HeadlessHost&, Ufo&)> onUfo;
  // Called on every poll while a game runs (countdown included).
  std::function<void(ScriptedPlayer&, HeadlessHost&, Game&)> watch;
  // Called first at every poll, whatever the screen, even once stopped.
  std::function<void(ScriptedPlayer&, HeadlessHost&)> beforeEachPoll;

  std::vector<Game> games;
  int titleScreens = 0;
  bool closingScreen = false;
  bool timedOut = false;

  void Attach(HeadlessHost& host) {
    host.onPoll = [this](HeadlessHost& h) { Poll(h); };
  }

  void Type(HeadlessHost& host, int64_t delayMs, const std::string& keys) {
    host.TypeAt(host.NowMillis() + delayMs, keys);
  }

  // The letter of the UFO now on its way, typed as the player likes it.
  std::string TargetKey() const {
    std::string k = Target();
    if (lowercase && !k.empty()) k[0] = static_cast<char>(k[0] + 32);
    return k;
  }

  static std::string Target() {
    return gGame.letters[static_cast<size_t>(gGame.letterSet)][static_cast<size_t>(gGame.letterIndex)];
  }

  // A capital letter that is not the target.
  static std::string WrongLetter() { return Target() == "Q" ? "W" : "Q"; }

  bool InGame() const { return phase_ == Phase::InGame; }

  // From now on the player types and records nothing more.
  void Stop() { stopped_ = true; }

 private:
  enum class Phase { BeforeTitle, WaitingForSetUp, InGame, Leaving };

  void Poll(HeadlessHost& host) {
    if (watchEveryStatement) {
      gScreen.life.pumpInterval = 0;
      gScreen.life.pumpCountdown = 0;
    }
    if (beforeEachPoll) beforeEachPoll(*this, host);
    if (!timedOut && host.NowMillis() > virtualLimitMs) {
      timedOut = true;
      host.CloseAt(host.NowMillis());
      return;
    }
    if (stopped_) return;
    const bool title = titleNeedsMenu ? TitleKeyLoopShown() : TitleLineShown();
    switch (phase_) {
      case Phase::BeforeTitle:
        if (title) OnTitle(host);
        break;
      case Phase::WaitingForSetUp:
        if (!title && gGame.ufosLeft == 30 && gGame.rocketsLeft == 3 && gGame.missCount == 0 &&
            gGame.ufoRow == 3) {
          phase_ = Phase::InGame;
        }
        break;
      case Phase::InGame:
        if (title) {
          Game& g = games.back();
          g.ufosLeft = gGame.ufosLeft;
          g.rocketsLeft = gGame.rocketsLeft;
          g.missCount = gGame.missCount;
          OnTitle(host);
        } else {
          InGamePoll(host, games.back());
        }
        break;
      case Phase::Leaving:
        if (ClosingTextShown()) closingScreen = true;
        break;
    }
  }

  void OnTitle(HeadlessHost& host) {
    ++titleScreens;
    if (nextMode_ < modes.size()) {
      const char mode = modes[nextMode_++];
      Type(host, 50, std::string(1, mode));
      games.push_back(Game{});
      games.back().mode = mode;
      lastStepStart_ = gGame.stepStartMillis;
      phase_ = Phase::WaitingForSetUp;
    } else {
      if (leaveWithEsc) Type(host, 50, "\x1b");
      phase_ = Phase::Leaving;
    }
  }

  void InGamePoll(HeadlessHost& host, Game& g) {
    if (gGame.stepStartMillis != lastStepStart_) {
      lastStepStart_ = gGame.stepStartMillis;
      g.steps.push_back(
          {gGame.stepStartMillis, gGame.ufosLeft, gGame.rocketsLeft, gGame.missCount, host.NowMillis()});
      if (g.steps.size() == 1) g.beepsAtCountdownEnd = host.beepCount;
    }
    const bool over = gGame.ufosLeft <= 0 || gGame.rocketsLeft <= 0 || gGame.missCount >= 5;
    if (gGame.ufoRow >= 4 && gGame.ufoRow <= 19) {
      g.ufoXs.insert(static_cast<int>(gGame.ufoColumn * gGame.cellWidth));
    }
    if (!over && gGame.hitFlag == 0 && gGame.ufoRow >= 4 && gGame.ufoRow <= 18) {
      // Every UFO ends with a hit or a landing, which changes one of the two
      // counts: within a game they name the UFO on its way.
      const bool fresh = g.ufos.empty() || g.ufos.back().ufosLeft != gGame.ufosLeft ||
                         g.ufos.back().rocketsLeft != gGame.rocketsLeft ||
                         g.ufos.back().letterSet != static_cast<int>(gGame.letterSet) ||
                         g.ufos.back().letterIndex != static_cast<int>(gGame.letterIndex);
      if (fresh) {
        Ufo u;
        u.number = static_cast<int>(g.ufos.size()) + 1;
        u.letterSet = static_cast<int>(gGame.letterSet);
        u.letterIndex = static_cast<int>(gGame.letterIndex);
        u.letter = Target();
        u.x = static_cast<int>(gGame.ufoColumn * gGame.cellWidth);
        u.seenMs = host.NowMillis();
        u.ufosLeft = gGame.ufosLeft;
        u.rocketsLeft = gGame.rocketsLeft;
        u.beepsAtSight = host.beepCount;
        g.ufos.push_back(u);
      }
      Ufo& u = g.ufos.back();
      if (onUfo) {
        onUfo(*this, host, u);
      } else if (u.stage == 0) {
        Type(host, reactionMs, TargetKey());
        u.stage = 1;
      }
    }
    if (!g.passScreen && PassPromptShown()) {
      g.passScreen = true;
      g.perfectLine = CellsHold(28, 12, SJ("☆すばらしいパーフェクトです☆"));
      if (answerPassScreen) Type(host, 50, " ");
    }
    // Once the game-over sequence has cleared the play area.
    if ((gGame.rocketsLeft <= 0 || gGame.missCount >= 5) && !g.gameOverText &&
        !CellsHold(0, 0, SJ("ＵＦＯ"))) {
      // "ゲームオーバー" in yellow at (140, 160), three times the size of text.
      const uint32_t yellow = kGraphicsColours[13];
      for (int y = 160; y < 214 && !g.gameOverText; y += 2)
        for (int x = 140; x < 476; ++x)
          if (gScreen.surface.screen[static_cast<size_t>(y * host::kWidth + x)] == yellow) {
            g.gameOverText = true;
            break;
          }
    }
    if (watch) watch(*this, host, g);
  }

  Phase phase_ = Phase::BeforeTitle;
  size_t nextMode_ = 0;
  int32_t lastStepStart_ = 0;
  bool stopped_ = false;
};

// Ways of meeting every UFO, for onUfo.
// Five wrong letters, the first `firstMs` after the UFO is seen, then one
// every `apartMs`: the fifth input miss ends the game.
inline auto MissFiveTimes(int64_t firstMs = 30, int64_t apartMs = 170) {
  return [firstMs, apartMs](ScriptedPlayer& p, HeadlessHost& host, Ufo& u) {
    if (u.stage != 0) return;
    u.stage = 1;
    for (int k = 0; k < 5; ++k) p.Type(host, firstMs + apartMs * k, ScriptedPlayer::WrongLetter());
  };
}
inline void NeverShoot(ScriptedPlayer&, HeadlessHost&, Ufo&) {}

}  // namespace player
