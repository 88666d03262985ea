// Graphics primitives and image blocks, drawn into the graphics plane and the
// on-screen image at once.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/sjis.h"

// An integer array of the game, dimensioned 0..upper, 16 bits an element. An
// image block lives inside it: GetBlock writes it, PutBlock reads it.
struct BlockArray {
  std::vector<int16_t> elements;
  void Dimension(int upper) { elements.assign(static_cast<size_t>(upper) + 1, 0); }
};

// Filled box between two corners, both included. form must be 2.
void DrawLine(float x1, float y1, float x2, float y2, int mode, int colour, int form = 2);
// Ellipse (start == end), ring (not filled) or filled pie slice; angles in turns.
void DrawCircle(float cx, float cy, float radius, int colour, float aspect, float start, float end,
                bool filled);
void GetBlock(int x1, int y1, int x2, int y2, BlockArray& array);
void PutBlock(int x1, int y1, int x2, int y2, const BlockArray& array, int mode = 0);
void DrawSymbolText(float x, float y, const Text& text, int xmag, int ymag, int colour,
                    float rotation = 0.0f);

// Round to the nearest integer, an exact half to the even neighbour.
int RoundHalfEven(float v);

// Something other than PutBlock changed this part of the on-screen image or
// the graphics plane: what PutBlock remembers of the blocks it left there is
// forgotten (see PutBlock).
void ForgetPutBlocks(int x, int y, int w, int h);
