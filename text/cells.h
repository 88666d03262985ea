// The text grid of the 640 x 432 client area: 80 x 24 cells of 8 x 18
// pixels. Cell (c, r) starts at pixel (8c, 18r).
#pragma once

inline constexpr int kColumns = 80;
inline constexpr int kRows = 24;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 18;
