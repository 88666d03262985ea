// The game's shared state, the constant tables and the three letter sets.
#include <array>
#include <string_view>

#include "screen/display.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

GameState gGame;

namespace {

// The letter-set lines, read one comma-separated item after the other: the
// home row, the upper row and the lower row.
constexpr std::array<std::string_view, 3> kLetterLines = {
    "A,S,D,F,G,H,J,K,L",
    "Q,W,E,R,T,Y,U,I,O,P",
    "Z,X,C,V,B,N,M",
};

// The next item of the letter-set lines (empty once all are read). The
// reading position counts items over all three lines.
Text ReadLetterItem() {
  int item = 0;
  for (std::string_view line : kLetterLines) {
    size_t start = 0;
    for (;;) {
      const size_t comma = line.find(',', start);
      const std::string_view piece =
          line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      if (item == gGame.letterLineItem) {
        ++gGame.letterLineItem;
        return Text(piece);
      }
      ++item;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  return Text();
}

}  // namespace

void InitTables() {
  StatementBoundary();
  ClearScreen(0, 0);

  StatementBoundary();
  gGame.letterLineItem = 0;

  // The screen centre x = 320 has no lane: the right hand starts one lane on.
  StatementBoundary();
  for (int lane = 1; lane <= 8; ++lane) {
    gGame.laneX[lane] = lane < 5 ? 64.0f * static_cast<float>(lane) : 64.0f * static_cast<float>(lane) + 64.0f;
  }

  StatementBoundary();
  gGame.rocketY = 340;

  StatementBoundary();
  gGame.modeNames[1] = SJ(" ホームポジションの練習");
  gGame.modeNames[2] = SJ(" 上段(QWERTYUIOP)の練習");
  gGame.modeNames[3] = SJ(" 下段(ZXCVBNM)の練習");
  gGame.modeNames[4] = SJ("    チャレンジモード");
}

void LoadLetterSets() {
  StatementBoundary();
  gGame.setSize[1] = 9;
  gGame.setSize[2] = 10;
  gGame.setSize[3] = 7;

  StatementBoundary();
  for (int set = 1; set <= 3; ++set) {
    for (int position = 1; position <= static_cast<int>(gGame.setSize[set]); ++position) {
      gGame.letters[set][position] = ReadLetterItem();
    }
  }
}
