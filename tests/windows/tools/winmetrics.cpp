// Prints what the Windows host's window adds around its client area at a
// DPI (the frame's width and height, in device pixels), for the window
// tests' expected sizes and places:   winmetrics [DPI]   (default 96)
#include <cstdio>
#include <cstdlib>

#include "host/windows/parts.h"

int main(int argc, char** argv) {
  const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
  const SIZE f = win::WindowFrameAt(dpi);
  std::printf("%ld %ld\n", static_cast<long>(f.cx), static_cast<long>(f.cy));
  return 0;
}
