// The game's shared state and its routines.
//
// The game is plain procedures over one global state: every routine takes no
// arguments and returns nothing. Numbers are single precision, except the two
// clock readings. Every field's start value is written at its declaration, so
// `gGame = GameState{}` puts the whole state back to program start.
#pragma once

#include <array>
#include <cstdint>

#include "screen/blocks.h"
#include "text/sjis.h"

struct GameState {
  // Window placement, written once by the main sequence.
  float screenWidth = 0, screenHeight = 0;
  float windowWidth = 0, windowHeight = 0;
  // Scratch coordinates: the window's new corner, later each picture's origin.
  float x = 0, y = 0;

  // Constant tables, filled once at start-up.
  std::array<float, 11> laneX{};
  float rocketY = 0;
  std::array<Text, 5> modeNames{};
  std::array<float, 4> setSize{};
  std::array<std::array<Text, 11>, 4> letters{};  // letters[set][position]

  // Image blocks and where their pictures were drawn.
  float blockElements = 0;
  BlockArray rocketPicA, rocketPicB, blankPic, ufoPic1, ufoPic2, ufoPic3;
  float ufoPic1X = 0, ufoPic1Y = 0, ufoPic2X = 0, ufoPic2Y = 0, ufoPic3X = 0, ufoPic3Y = 0;
  float rocketPicX = 0, rocketPicY = 0;
  // Found once the pictures are made: where the rocket's two pictures differ
  // (the flame), and each picture's fingerprint, so that a flame frame puts
  // only that box where the rocket is shown whole.
  BlockBox flameBox;
  uint64_t rocketPrintA = 0, rocketPrintB = 0;

  // Practice mode.
  float letterSet = 0;
  float challengeMode = 0;
  float firstTitle = 0;

  // Per game.
  float ufosLeft = 0;
  float rocketsLeft = 0;
  float missCount = 0;
  float hitFlag = 0;
  float ufoColumn = 0;
  float ufoRow = 0;
  float letterIndex = 0;
  float previousLetterIndex = 0;
  float rocketFrame = 0;
  float cellWidth = 0;
  float rowHeight = 0;
  float tickCentis = 0;
  float speedFactor = 0;
  int32_t stepStartMillis = 0;
  int32_t nowMillis = 0;
  float elapsedCentis = 0;
  // Flame frames shown since the current step interval began.
  float flameFrames = 0;
  Text key;
  float keyLane = 0;
  float shotTopY = 0;

  // Where the letter-set lines are being read.
  int letterLineItem = 0;
};

extern GameState gGame;

// Every procedure stays a function of its own, never folded into its
// caller. A browser optimises a function anew once it runs hot, and the
// whole of it at once: with the game folded into the main sequence that
// took a fifth of a second of a core in a game's first seconds, and under
// 40 ms procedure by procedure.

// Game shell.
[[gnu::noinline]] void MainSequence();  // never returns; the program ends through EndProgram
[[gnu::noinline]] void EnsureImeOff();
[[gnu::noinline]] void InitTables();
[[gnu::noinline]] void LoadLetterSets();
[[gnu::noinline]] void ShowTitleMenu();
[[gnu::noinline]] void ShowGetReady();
[[gnu::noinline]] void ShowPass();
[[gnu::noinline]] void ShowGameOver();
[[gnu::noinline]] void ShowClosingScreen();
[[gnu::noinline]] void FlushKeys();
[[gnu::noinline]] void WaitForSpace();

// Gameplay.
[[gnu::noinline]] void RunGame();
// The values every game starts from, in their order; RunGame's second step.
void SetGameStartValues();
[[gnu::noinline]] void DrawStars();
[[gnu::noinline]] void DrawGround();
[[gnu::noinline]] void DrawRocketRow();
[[gnu::noinline]] void JudgeKey();
[[gnu::noinline]] void FireShot();
[[gnu::noinline]] void ShootDown();
[[gnu::noinline]] void StepUfo();
[[gnu::noinline]] void LandUfo();
[[gnu::noinline]] void DrawExplosion();
[[gnu::noinline]] void DrawStatusPanel();
[[gnu::noinline]] void MakePictures();

// The finger lane (1-8) of a capital letter, 0 for anything else.
int LaneOf(const Text& letter);
