// Plays whole games in the real window and measures how promptly the program
// answers: from a key's arrival to the presented frame that first shows its
// beam, and how late each UFO step comes against its due time.
//
// The real desktop host sits inside a recording host. The recording host plays
// the game itself (mode 1, every UFO shot down at a random row): it injects
// the UFO's letter into the event stream at a random moment, exactly as a key
// arrives from the window system (the program takes it at its next message
// processing, or at once while it waits), watches the game state at every
// statement boundary for the UFO's steps, and looks at every presented frame
// for the beam (red at y 339 above the lane's rocket).
//
// A step is due when the clock reaches stepStartMillis + (tickCentis x
// speedFactor + 1) x 10, the first reading at which the game's hundredths
// exceed the interval. Its lateness is given three ways: when the UFO moved
// (real time, to the microsecond), the next interval's stepStartMillis (the
// game's own clock, whole milliseconds), and the clock reading on which the
// game decided. Intervals in which a key was taken are left out: a shot's
// pause and explosion hold the game up by design.
//
// Usage: latency_probe [games] [--raw FILE]
//   games   number of games to play, default 1
//   --raw   also write every sample, one line each, to FILE
// Prints a table of medians, 99th percentiles and maxima on stdout.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/x11/x11_host.h"
#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "shell/game.h"
#include "tests/support/player.h"
#include "text/sjis.h"

namespace {

int64_t ThreadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t RealtimeMicros() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Stats {
  std::string name;
  std::vector<double> v;
  void Add(double x) { v.push_back(x); }
  double Quantile(double q) const {
    if (v.empty()) return NAN;
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    const double at = q * static_cast<double>(s.size() - 1);
    const size_t i = static_cast<size_t>(at);
    const double f = at - static_cast<double>(i);
    return i + 1 < s.size() ? s[i] * (1 - f) + s[i + 1] * f : s[i];
  }
  void Print() const {
    std::printf("| %-44s | %6zu | %9.3f | %9.3f | %9.3f |\n", name.c_str(), v.size(), Quantile(0.5),
                Quantile(0.99), v.empty() ? NAN : *std::max_element(v.begin(), v.end()));
  }
};

class ProbeHost final : public host::Host {
 public:
  ProbeHost(X11Host& inner, int games, int64_t startMicros)
      : inner_(inner), gamesWanted_(games), startMicros_(startMicros), rng_(20020105) {}

  Stats keyToBeam{"key arrival -> beam presented (ms)", {}};
  Stats takenToBeam{"key taken by program -> beam presented (ms)", {}};
  Stats stepLate{"UFO step: deciding clock read - due (ms)", {}};
  Stats stepDrawn{"UFO step: drawn - due (ms)", {}};
  Stats stepStartLate{"UFO step: next stepStartMillis - due (ms)", {}};
  Stats stepShown{"UFO step: due time -> frame presented (ms)", {}};
  Stats stepToPresent{"UFO step drawn -> frame presented (ms)", {}};
  Stats presentWall{"Present, wall time (ms)", {}};
  Stats presentCpu{"Present, CPU time (ms)", {}};
  double titleShownMs = -1;
  int presents = 0, waits = 0, clockReads = 0, gamesPlayed = 0;
  FILE* raw = nullptr;

  // host::Host, all forwarded to the real host.
  bool PollEvent(host::Event& e) override {
    Watch();
    if (TakeInjected(e)) return true;
    return inner_.PollEvent(e);
  }

  bool WaitEvent(host::Event& e, int64_t timeoutMicros) override {
    ++waits;
    Watch();
    const int64_t end = timeoutMicros < 0 ? INT64_MAX : Now() + timeoutMicros;
    for (;;) {
      if (TakeInjected(e)) return true;
      const int64_t now = Now();
      if (now >= end) return false;
      int64_t until = end - now;
      if (injectAt_ >= 0) until = std::min(until, injectAt_ - now);
      if (until >= 200) {
        // The last fraction of a millisecond is spun away so the key arrives on time.
        if (inner_.WaitEvent(e, until == INT64_MAX - now ? -1 : until - 100)) return true;
        if (inner_.CloseRequested()) return false;
      } else if (inner_.PollEvent(e)) {
        return true;
      }
    }
  }

  void Present(const uint32_t* pixels, std::span<const host::Rect> parts) override {
    const int64_t cpu0 = ThreadCpuMicros();
    const int64_t t0 = Now();
    inner_.Present(pixels, parts);
    const int64_t t1 = Now();
    const int64_t cpu1 = ThreadCpuMicros();
    ++presents;
    presentWall.Add((t1 - t0) / 1000.0);
    presentCpu.Add((cpu1 - cpu0) / 1000.0);
    if (titleShownMs < 0 && player::CellsHold(22, 17, SJ("　   ４  チャレンジモード")))
      titleShownMs = (t1 - startMicros_) / 1000.0;
    if (shotLane_ > 0 && !beamSeen_) {
      const float laneX = gGame.laneX[static_cast<size_t>(shotLane_)];
      const int x = static_cast<int>(laneX) + 9;
      if (pixels[339 * host::kWidth + x] == kGraphicsColours[5]) {
        beamSeen_ = true;
        keyToBeam.Add((t1 - shotArrivedAt_) / 1000.0);
        takenToBeam.Add((t1 - shotTakenAt_) / 1000.0);
        if (raw) std::fprintf(raw, "beam %.3f %.3f\n", (t1 - shotArrivedAt_) / 1000.0, (t1 - shotTakenAt_) / 1000.0);
      }
    }
    if (stepDrawnAt_ >= 0) {
      const int64_t nowReal = RealtimeMicros();
      stepToPresent.Add((t1 - stepDrawnAt_) / 1000.0);
      if (raw) {
        const host::Rect first = parts.empty() ? host::Rect{} : parts.front();
        std::fprintf(raw, "shown %.3f parts %zu, the first %d %d %d %d\n", (t1 - stepDrawnAt_) / 1000.0,
                     parts.size(), first.x, first.y, first.w, first.h);
      }
      stepShown.Add((nowReal - stepDueReal_) / 1000.0);
      stepDrawnAt_ = -1;
    }
    Watch();
  }
  double RefreshMillis() override { return inner_.RefreshMillis(); }
  void SleepMillis(int ms) override { inner_.SleepMillis(ms); }
  int64_t MonotonicMicros() override { return inner_.MonotonicMicros(); }
  int64_t LocalMicrosOfDay() override {
    ++clockReads;
    const int64_t micros = inner_.LocalMicrosOfDay();
    // The sub-millisecond part too, to measure lateness finer than the
    // clock the game reads.
    lastRead_ = ClockRead{static_cast<int32_t>(micros / 1000), RealtimeMicros(), static_cast<double>(micros % 1000) / 1000.0};
    return micros;
  }
  void Beep() override { inner_.Beep(); }
  host::Size ScreenSize() override { return inner_.ScreenSize(); }
  host::Size WindowOuterSize() override { return inner_.WindowOuterSize(); }
  void MoveWindowOuter(int x, int y) override { inner_.MoveWindowOuter(x, y); }
  void SetTitle(const std::string& utf8) override { inner_.SetTitle(utf8); }
  bool TextInputActive() override { return inner_.TextInputActive(); }
  bool SetTextInput(bool on) override { return inner_.SetTextInput(on); }
  bool CloseRequested() override { return inner_.CloseRequested(); }
  void ShowWindow() override { inner_.ShowWindow(); }
  host::LockOutcome AcquireInstanceLock(const std::string& name) override {
    return inner_.AcquireInstanceLock(name);
  }
  void MessageBox(const std::string& c, const std::string& t, host::BoxIcon i) override {
    inner_.MessageBox(c, t, i);
  }

  // Every statement boundary: a UFO that has just moved down one row is a
  // step. The clock read last is the one the stepping pass compared.
  void StatementTick() override {
    inner_.StatementTick();
    if (phase_ != Phase::InGame) return;
    if (gGame.ufoRow != lastUfoRow_) {
      const bool step = gGame.ufoRow == lastUfoRow_ + 1 && gGame.ufoRow >= 4 && gGame.ufoRow <= 19;
      lastUfoRow_ = gGame.ufoRow;
      if (step && !keyInInterval_ && lastRead_.realMicros != 0) {
        const int32_t due = gGame.stepStartMillis + player::StepMillis(gGame.ufosLeft);
        int32_t late = lastRead_.millis - due;
        if (late < -43200000) late += 86400000;  // across midnight
        const double lateMs = late + lastRead_.subMillis;
        stepLate.Add(lateMs);
        stepDueReal_ = lastRead_.realMicros - static_cast<int64_t>(lateMs * 1000.0);
        stepDrawn.Add((RealtimeMicros() - stepDueReal_) / 1000.0);
        stepDrawnAt_ = Now();
        pendingStepDue_ = due;
        if (raw) {
          std::fprintf(raw, "step %.3f row %.0f left %.0f start %d read %d\n", lateMs, gGame.ufoRow,
                       gGame.ufosLeft, gGame.stepStartMillis, lastRead_.millis);
        }
      }
    }
    if (gGame.stepStartMillis != lastStepStart_) {
      // The new interval's start, read right after the step: the step's
      // lateness as the game's own clock tells it.
      if (pendingStepDue_ >= 0) {
        int32_t late = gGame.stepStartMillis - pendingStepDue_;
        if (late < -43200000) late += 86400000;
        stepStartLate.Add(late);
      }
      pendingStepDue_ = -1;
      lastStepStart_ = gGame.stepStartMillis;
      keyInInterval_ = false;
    }
  }

 private:
  struct ClockRead {
    int32_t millis = 0;
    int64_t realMicros = 0;
    double subMillis = 0;  // how far into that millisecond
  };
  enum class Phase { Start, Title, WaitingForGame, InGame, PassScreen, Leaving };

  int64_t Now() { return inner_.MonotonicMicros(); }

  bool TakeInjected(host::Event& e) {
    if (injectAt_ < 0 || Now() < injectAt_) return false;
    e = host::Event::Char(injectCode_);
    if (injectIsShot_) {
      shotArrivedAt_ = injectAt_;
      shotTakenAt_ = Now();
      shotLane_ = LaneOf(std::string(1, static_cast<char>(injectCode_)));
      beamSeen_ = false;
      keyInInterval_ = true;
    }
    injectAt_ = -1;
    return true;
  }

  void Inject(int64_t delayMicros, char c, bool shot) {
    injectAt_ = Now() + delayMicros;
    injectCode_ = static_cast<uint8_t>(c);
    injectIsShot_ = shot;
  }

  // Looks at the game: plays it, and notes each UFO step.
  void Watch() {
    const bool title = player::CellsHold(28, 1, SJ("ブラインドタッチ練習ソフト")) &&
                       player::CellsHold(22, 17, SJ("　   ４  チャレンジモード"));
    switch (phase_) {
      case Phase::Start:
      case Phase::Title:
        if (!title || injectAt_ >= 0) break;
        if (gamesPlayed < gamesWanted_) {
          Inject(300000, '1', false);
          phase_ = Phase::WaitingForGame;
        } else {
          Inject(300000, '\x1b', false);
          phase_ = Phase::Leaving;
        }
        break;
      case Phase::WaitingForGame:
        if (!title && gGame.stepStartMillis != 0 && gGame.stepStartMillis != lastStepStart_) {
          phase_ = Phase::InGame;
          lastStepStart_ = gGame.stepStartMillis;
          lastUfosLeft_ = gGame.ufosLeft;
          lastUfoRow_ = gGame.ufoRow;
          keyInInterval_ = false;
          shootRow_ = 0;
        }
        break;
      case Phase::InGame:
        WatchGame();
        break;
      case Phase::PassScreen:
        if (title) {
          ++gamesPlayed;
          phase_ = Phase::Title;
        }
        break;
      case Phase::Leaving:
        break;
    }
  }

  void WatchGame() {
    if (gGame.ufosLeft != lastUfosLeft_) {
      lastUfosLeft_ = gGame.ufosLeft;
      shootRow_ = 0;
    }
    if (player::CellsHold(28, 14, SJ(" スペースキーを押して下さい！"))) {
      if (injectAt_ < 0) Inject(100000, ' ', false);
      phase_ = Phase::PassScreen;
      return;
    }
    if (gGame.rocketsLeft <= 0 || gGame.missCount >= 5) {
      phase_ = Phase::PassScreen;  // game over: the title screen follows by itself
      return;
    }
    // One shot per UFO, fired once it has come down to a row picked at random,
    // at a random moment within the next 30 ms.
    if (gGame.ufoRow >= 4 && gGame.ufoRow <= 17 && gGame.hitFlag == 0 && injectAt_ < 0) {
      if (shootRow_ == 0) shootRow_ = std::uniform_int_distribution<int>(5, 14)(rng_);
      if (shootRow_ > 0 && gGame.ufoRow >= static_cast<float>(shootRow_)) {
        const std::string target = player::ScriptedPlayer::Target();
        Inject(std::uniform_int_distribution<int64_t>(0, 30000)(rng_), target[0], true);
        shootRow_ = -1;
      }
    }
  }

  X11Host& inner_;
  int gamesWanted_;
  int64_t startMicros_;
  std::mt19937 rng_;
  Phase phase_ = Phase::Start;

  int64_t injectAt_ = -1;
  uint8_t injectCode_ = 0;
  bool injectIsShot_ = false;

  int shotLane_ = 0;
  bool beamSeen_ = true;
  int64_t shotArrivedAt_ = 0, shotTakenAt_ = 0;
  int shootRow_ = 0;

  int32_t lastStepStart_ = 0;
  float lastUfosLeft_ = 0, lastUfoRow_ = 0;
  bool keyInInterval_ = false;
  ClockRead lastRead_{};
  int64_t stepDrawnAt_ = -1;
  int32_t pendingStepDue_ = -1;
  int64_t stepDueReal_ = 0;
};

int64_t MonotonicMicrosNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t start = MonotonicMicrosNow();
  int games = 1;
  const char* rawPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--raw" && i + 1 < argc) rawPath = argv[++i];
    else games = std::max(1, std::atoi(argv[i]));
  }
  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<X11Host> desktop = X11Host::Open("latency_probe", failure, detail);
  if (!desktop) {
    std::fprintf(stderr, "latency_probe: cannot open the window: %s\n", detail.c_str());
    return 2;
  }
  const double openedMs = (MonotonicMicrosNow() - start) / 1000.0;
  ProbeHost probe(*desktop, games, start);
  if (rawPath) probe.raw = std::fopen(rawPath, "w");
  const int64_t cpu0 = ThreadCpuMicros();
  const int64_t t0 = MonotonicMicrosNow();
  const int code = RunProgram(probe, "latency_probe", MainSequence, ShowWhen::OnceLocked);
  const double seconds = (MonotonicMicrosNow() - t0) / 1e6;
  const double cpuMs = (ThreadCpuMicros() - cpu0) / 1000.0;
  if (probe.raw) std::fclose(probe.raw);

  std::printf("latency_probe: %d game(s) in %.1f s, exit code %d\n", probe.gamesPlayed, seconds, code);
  std::printf("| %-44s | %6s | %9s | %9s | %9s |\n", "measure", "n", "median", "p99", "max");
  std::printf("|----------------------------------------------|--------|-----------|-----------|-----------|\n");
  for (const Stats* s : {&probe.keyToBeam, &probe.takenToBeam, &probe.stepDrawn, &probe.stepStartLate,
                         &probe.stepLate, &probe.stepShown,
                         &probe.stepToPresent, &probe.presentWall, &probe.presentCpu})
    s->Print();
  std::printf("window open %.1f ms, title presented %.1f ms after main()\n", openedMs, probe.titleShownMs);
  std::printf("main thread CPU %.0f ms over %.1f s (%.2f%% of a core, shots and explosions included); "
              "%d presents, %d idle waits, %d clock reads\n",
              cpuMs, seconds, cpuMs / 10.0 / seconds, probe.presents, probe.waits, probe.clockReads);
  return code;
}
