// Shared pieces of the fuzz targets: reading operations and their arguments
// from the fuzzer's bytes, running one input as a program on the headless
// host, and reading the error report back from the text plane.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <time.h>

#include "host/headless/headless_host.h"
#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "text/sjis.h"

namespace fuzz {

// A failed check: says what and where, then aborts so that libFuzzer keeps
// the input as a crash.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The harness's own loops over cells and pixels carry no coverage hooks: they
// would only slow every input down and tell the fuzzer nothing about the code
// under test.
#define FUZZ_UNCOVERED __attribute__((no_sanitize("coverage")))

#define FUZZ_CHECK(cond, detail)                    \
  do {                                              \
    if (!(cond)) ::fuzz::Fail(#cond, (detail));     \
  } while (0)

// The fuzzer's bytes, read from the front. Past the end every read gives 0,
// so a short input is just a program that stops early.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}

  bool Empty() const { return left_ == 0; }
  size_t Left() const { return left_; }

  uint8_t U8() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  int8_t I8() { return static_cast<int8_t>(U8()); }
  // Little-endian; the low part is read first.
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }

  std::string Bytes(size_t n) {
    n = std::min(n, left_);
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    return s;
  }

  // A single-precision number: a tag byte picks small whole pixels, quarter
  // pixels (so exact halves occur), any bit pattern at all, or one of the
  // values at the edges of what the operations accept.
  float F32() {
    const uint8_t tag = U8();
    switch (tag & 3) {
      case 0:
        return static_cast<float>(I16());
      case 1:
        return static_cast<float>(I16()) / 4.0f;
      case 2: {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
      }
      default: {
        static constexpr float kEdges[] = {
            0.0f, -0.0f, 0.5f, -0.5f, 1.0f, 0.25f, 0.75f, 1.5f, 2.5f, 639.5f, 431.5f, 840.0f,
            2147483520.0f,   // the largest float below 2^31
            2147483648.0f,   // 2^31: no longer a 32-bit pixel number
            -2147483648.0f,  // -2^31: still one
            -2147483904.0f,  // the next float below -2^31
            1e10f, -1e10f, 1e30f, std::numeric_limits<float>::max(),
            std::numeric_limits<float>::lowest(), std::numeric_limits<float>::min(),
            std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::epsilon(),
            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
            1.0000001f, 0.99999994f, 3.9999998f, 4.0f,
        };
        return kEdges[(tag >> 2) % (sizeof kEdges / sizeof kEdges[0])];
      }
    }
  }

  // An integer argument: mostly small (where the interesting boundaries
  // are), sometimes any 32-bit value.
  int Int() {
    const uint8_t tag = U8();
    if ((tag & 7) == 7) return I32();
    if ((tag & 7) == 6) return I16();
    return static_cast<int8_t>(tag) >> 3;  // -16 .. 15
  }

 private:
  const uint8_t* p_;
  size_t left_;
};

// Runs `body` as the whole program on the headless host and returns the exit
// code. The first time the program looks for an event a key is typed, so an
// error report's wait for a key ends at once: nothing but the report takes
// events here, since the fuzz bodies never reach a statement boundary. One
// host serves all inputs (RunProgram starts the services afresh each time);
// its queue is empty again after every input, the key taken by the report or
// drained when the program ends.
inline int RunInput(const std::function<void()>& body) {
  static bool keyTyped = false;
  static HeadlessHost& host = *[] {
    auto* h = new HeadlessHost;
    h->onPoll = [](HeadlessHost& self) {
      if (!keyTyped && !gScreen.life.ending) {
        keyTyped = true;
        self.TypeAt(self.NowMillis(), " ");
      }
    };
    return h;
  }();
  keyTyped = false;
  return RunProgram(host, "typesaber", body);
}

// A text row as UTF-8.
inline std::string RowUtf8(int row) {
  std::string bytes;
  for (const TextCell& c : gScreen.surface.text[static_cast<size_t>(row)]) bytes.push_back(static_cast<char>(c.byte));
  return SjisToUtf8(bytes);
}

inline std::string PlaneUtf8() {
  std::string all;
  for (int r = 0; r < kRows; ++r) all += RowUtf8(r) + "\n";
  return all;
}

// The number of the error report that ended the program, or -1 when its row
// shows none. The report's last line end leaves the cursor at column 0 two
// rows below the row that names the error (the report's rows scroll up with
// it when it reaches the bottom).
inline int ReportedError() {
  const Surface& s = gScreen.surface;
  if (s.cursorColumn != 0 || s.cursorRow < 2) return -1;
  const std::string row = RowUtf8(s.cursorRow - 2);
  const std::string marker = "エラー[";
  const size_t at = row.rfind(marker);
  if (at == std::string::npos) return -1;
  const char* digits = row.c_str() + at + marker.size();
  char* end = nullptr;
  const long n = std::strtol(digits, &end, 10);
  if (end == digits || *end != ']') return -1;
  return static_cast<int>(n);
}

inline bool CursorInGrid() {
  const Surface& s = gScreen.surface;
  return s.cursorColumn >= 0 && s.cursorColumn < kColumns && s.cursorRow >= 0 && s.cursorRow < kRows;
}

// CPU time of one call on this thread, to catch operations whose cost follows
// their arguments rather than what they draw. CPU time rather than wall time,
// so that a loaded machine does not make a cheap call look slow.
class Stopwatch {
 public:
  Stopwatch() : start_(Now()) {}
  double Millis() const { return (Now() - start_) / 1e6; }

 private:
  static int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
  }
  int64_t start_;
};

// Longest one operation may take, sanitizers included: a full-window shape
// costs a few milliseconds. FUZZ_OP_BUDGET_MS overrides it.
inline double OpBudgetMillis() {
  static const double budget = [] {
    const char* v = std::getenv("FUZZ_OP_BUDGET_MS");
    return v ? std::atof(v) : 1000.0;
  }();
  return budget;
}

// FUZZ_TRACE=1 prints each input's operations and how it ended, to read what a
// seed or a crash input does.
inline void MaybeTrace(const std::string& trace, int exitCode) {
  static const bool on = std::getenv("FUZZ_TRACE") != nullptr;
  if (on) std::fprintf(stderr, "%s=> exit code %d\n", trace.c_str(), exitCode);
}

inline std::string Hex(const std::string& bytes) {
  constexpr size_t kShown = 48;
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(bytes[i]));
    out += buf;
  }
  if (bytes.size() > kShown) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

}  // namespace fuzz
