// Graphics primitives (boxes, circles, pies, large text), drawn into the
// graphics plane and the on-screen image at once; image blocks are blocks.h.
#pragma once

#include "text/sjis.h"

// Filled box between two corners, both included. form must be 2.
void DrawLine(float x1, float y1, float x2, float y2, int mode, int colour, int form = 2);
// Ellipse (start == end), ring (not filled) or filled pie slice; angles in turns.
void DrawCircle(float cx, float cy, float radius, int colour, float aspect, float start, float end,
                bool filled);
void DrawSymbolText(float x, float y, const Text& text, int xmag, int ymag, int colour,
                    float rotation = 0.0f);

// Raises an error for any drawing mode but copy (0, or -1 for the default).
void CheckCopyMode(int mode);

// Round to the nearest integer, an exact half to the even neighbour.
int RoundHalfEven(float v);
