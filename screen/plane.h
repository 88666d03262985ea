// A picture of the window's size, 0xAARRGGBB words, black until drawn on.
// Its words are made at its first use: the screen state is built at start-up
// and built again when a run begins, and neither needs the pictures yet, so
// they are filled once, not three times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host.h"

class Plane {
 public:
  static constexpr size_t kWords = static_cast<size_t>(host::kWidth) * host::kHeight;
  static constexpr uint32_t kBlack = 0xFF000000u;

  // False until the first use made the words.
  bool Made() const { return !words_.empty(); }

  uint32_t* data() { return Words().data(); }
  const uint32_t* data() const { return Words().data(); }
  static constexpr size_t size() { return kWords; }
  uint32_t* begin() { return data(); }
  uint32_t* end() { return data() + kWords; }
  const uint32_t* begin() const { return data(); }
  const uint32_t* end() const { return data() + kWords; }
  uint32_t& operator[](size_t i) { return Words()[i]; }
  const uint32_t& operator[](size_t i) const { return Words()[i]; }

  operator const std::vector<uint32_t>&() const { return Words(); }

  friend bool operator==(const Plane& a, const Plane& b) { return a.Words() == b.Words(); }
  friend bool operator==(const Plane& a, const std::vector<uint32_t>& b) { return a.Words() == b; }

 private:
  // Every access asks; only the first one makes the words, out of line.
  std::vector<uint32_t>& Words() const {
    if (words_.empty()) [[unlikely]] Make();
    return words_;
  }
  void Make() const;

  mutable std::vector<uint32_t> words_;
};
