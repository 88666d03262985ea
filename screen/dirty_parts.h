// The changed parts of the on-screen image as a few rectangles: drawings far
// apart (a beam and the flames below it, the eight rockets) stay apart, so a
// present compares and sends each on its own instead of the box around all.
#pragma once

#include <array>
#include <cstddef>

#include "host/host.h"

// The box around both.
host::Rect Union(host::Rect a, host::Rect b);
// Whether two rectangles cost less as one: they overlap, or the box around
// both adds no more than a small square of pixels to the two.
bool WorthJoining(host::Rect a, host::Rect b);

// Up to kMax rectangles; past that, a new one joins the one it grows least.
template <size_t kMax>
struct RectSet {
  std::array<host::Rect, kMax> rects{};
  size_t count = 0;

  void Clear() { count = 0; }
  const host::Rect* begin() const { return rects.data(); }
  const host::Rect* end() const { return rects.data() + count; }
  // Adds `r`, joining it with every rectangle it is worth joining with.
  void Add(host::Rect r);
  // Joins, in place, every two rectangles worth joining.
  void JoinAll();

 private:
  void RemoveAt(size_t i) { rects[i] = rects[--count]; }
};

// The parts marked changed since the last present (Surface::dirty is the box
// around them all).
using DirtyParts = RectSet<16>;
