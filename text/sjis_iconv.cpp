// Shift-JIS (code page 932) conversions through glibc's iconv.
//
// "CP932" is the Windows flavour of Shift-JIS that the game's texts are
// written in: it keeps 0x5C and 0x7E as ASCII and knows the NEC/IBM
// extensions, where plain "SHIFT_JIS" does not.
#include "text/sjis.h"
#include "text/paged_table.h"
#include "text/utf8.h"

#include <iconv.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// One conversion descriptor for the whole run; conversions never overlap
// (there is one thread), so it is simply reset before each use.
// A converter the C library could not make for want of memory is that
// failure, not a missing conversion; any other cause is said with it.
// The C library says only that it cannot convert when the converter's
// module could not even be mapped: with no room for a megabyte of address
// space left, that is why.
bool AddressSpaceShort() {
  constexpr size_t kProbe = size_t{1} << 20;
  void* p = mmap(nullptr, kProbe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return true;
  munmap(p, kProbe);
  return false;
}

iconv_t OpenConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    const int cause = errno;
    if (cause == ENOMEM || AddressSpaceShort()) throw std::bad_alloc();
    throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to + ": " +
                             std::strerror(cause));
  }
  return cd;
}

iconv_t ToSjis() {
  static const iconv_t cd = OpenConverter("CP932", "UTF-8");
  return cd;
}

iconv_t FromSjis() {
  static const iconv_t cd = OpenConverter("UTF-32LE", "CP932");
  return cd;
}

// Decodes one CP932 code of 1 or 2 bytes; 0 when it is none.
char32_t DecodeOne(const unsigned char* bytes, size_t count) {
  iconv_t cd = FromSjis();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
  size_t inLeft = count;
  unsigned char out[8];
  char* outPtr = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return 0;
  if (inLeft != 0 || sizeof out - outLeft != 4) return 0;  // not exactly one character
  return static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
         static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
}

// Unicode of the CP932 codes of one lead byte (0: the single bytes), the
// page of a table indexed by the code (lead << 8 | trail).
void DecodePage(unsigned lead, std::array<char32_t, 256>& page) {
  page.fill(0);
  if (lead == 0) {
    for (unsigned b = 0; b < 0x100; ++b) {
      const unsigned char one = static_cast<unsigned char>(b);
      if (!IsSjisLeadByte(one)) page[b] = DecodeOne(&one, 1);
    }
    return;
  }
  if (!IsSjisLeadByte(static_cast<uint8_t>(lead))) return;
  for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
    if (trail == 0x7F) continue;
    const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
    page[trail] = DecodeOne(pair, 2);
  }
}

}  // namespace

Text Utf8ToSjis(std::string_view utf8) {
  // A CP932 character never takes more bytes than its UTF-8 form.
  Text out(utf8.size(), '\0');
  iconv_t cd = ToSjis();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {  // cannot happen by the size rule above; grow anyway
      const size_t used = static_cast<size_t>(outPtr - out.data());
      out.resize(out.size() * 2 + 16);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // No CP932 form, malformed or cut off: one '?' for the whole sequence.
    const size_t skip = Utf8SequenceLength(reinterpret_cast<unsigned char*>(in), inLeft);
    *outPtr++ = '?';
    --outLeft;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<size_t>(outPtr - out.data()));
  return out;
}

char32_t SjisCodeToUnicode(uint16_t code) {
  // Decoded a page at a time, at the first use of one of its codes.
  static PagedTable<char32_t> table;
  return table.At(code, DecodePage);
}
