// Image blocks (blocks.cpp): rectangles of the graphics plane captured into an
// integer array of the game and drawn back, whole or a box of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An integer array of the game, dimensioned 0..upper, 16 bits an element. An
// image block lives inside it: GetBlock writes it, PutBlock reads it.
struct BlockArray {
  std::vector<int16_t> elements;
  void Dimension(int upper) { elements.assign(static_cast<size_t>(upper) + 1, 0); }
};

void GetBlock(int x1, int y1, int x2, int y2, BlockArray& array);
void PutBlock(int x1, int y1, int x2, int y2, const BlockArray& array, int mode = 0);
// A box inside an image block, in the block's own pixels; empty when w is 0.
struct BlockBox {
  int x = 0, y = 0, w = 0, h = 0;
};
// The box around the pixels where two blocks of one size differ; empty when
// they are the same, differ in size, or either holds no block.
BlockBox BlockDifference(const BlockArray& a, const BlockArray& b);
// A fingerprint of a whole block, as PutBlock remembers what it left.
uint64_t BlockPrint(const BlockArray& array);
// True while the block last put with its corner at (x, y), wholly inside the
// window, is the one of fingerprint `print` and is shown there untouched.
bool ShowsBlock(int x, int y, uint64_t print);
// Puts only `box` of `array`, the block placed with its corner at (x, y):
// where the block shown there differs from `array` only inside the box, the
// same pixels as PutBlock, and what PutBlock remembers there follows.
void PutBlockBox(int x, int y, const BlockArray& array, BlockBox box);

// Something other than PutBlock changed this part of the on-screen image or
// the graphics plane: what PutBlock remembers of the blocks it left there is
// forgotten (see PutBlock).
void ForgetPutBlocks(int x, int y, int w, int h);
