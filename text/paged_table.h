// A table of one entry for each 16-bit character code, in pages of 256
// made at the first use of a code in them: a game touches a few hundred
// codes of the 65,536, and the table holds only their pages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

template <typename T>
class PagedTable {
 public:
  using Page = std::array<T, 256>;
  // The entry of `code`; `fill(lead, page)` makes its page first, where
  // there is none yet (lead is the code's high byte).
  template <typename Fill>
  T& At(uint16_t code, Fill fill) {
    std::unique_ptr<Page>& page = pages_[code >> 8];
    if (!page) {
      page = std::make_unique<Page>();
      fill(static_cast<unsigned>(code >> 8), *page);
    }
    return (*page)[code & 0xFF];
  }
  T& operator[](uint16_t code) {
    return At(code, [](unsigned, Page&) {});
  }

 private:
  std::array<std::unique_ptr<Page>, 256> pages_{};
};
