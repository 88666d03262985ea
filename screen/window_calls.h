// The host services of the game's start-up: the single-instance test, the
// caption, the sizes and place of the window, and the input method.
#pragma once

#include <string>

#include "text/sjis.h"

// 0 once the lock is ours, -1 when another copy holds it; a lock that cannot
// be taken at all ends the program with exit code 1, before anything is
// shown: the start-up's failure box, and on stderr why and where
// (LockRefusalText of the host's detail).
int IsAnotherInstanceRunning();
void SetWindowTitle(int window, const Text& text);
int GetScreenSize(int window, int which);
float GetWindowWidth(int window);
float GetWindowHeight(int window);
void MoveWindowTo(int window, float x, float y);
int GetImeMode(int window);
void SetImeMode(int window, int mode);

// Checks a window number; any number but 0 is an error.
void CheckWindow(int window);
