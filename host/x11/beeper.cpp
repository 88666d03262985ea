#include "host/x11/beeper.h"

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <type_traits>

#include "host/posix/end_signals.h"

namespace {

constexpr int kToneRate = 22050;
constexpr int kToneHz = 880;
constexpr int kToneMillis = 60;
// The sound device stays open this long after a tone, for the next one;
// then it is closed, so that silence costs nothing.
constexpr auto kDeviceLinger = std::chrono::milliseconds(1500);
// The sound the device holds ahead: the whole tone, written at once.
constexpr unsigned kLatencyMicros = 100000;
// A tone that has not been played by then (a device that stalls) is given up.
constexpr auto kToneBudget = std::chrono::milliseconds(4 * kToneMillis);
// How long a device too full for the whole tone is left to play before more is written.
constexpr auto kFullPause = std::chrono::milliseconds(5);

// ALSA's numbers for what is asked of it.
constexpr int kPlayback = 0;     // SND_PCM_STREAM_PLAYBACK
constexpr int kNonBlocking = 1;  // SND_PCM_NONBLOCK
constexpr int kInterleaved = 3;  // SND_PCM_ACCESS_RW_INTERLEAVED
constexpr int kS16Native = std::endian::native == std::endian::little ? 2 : 3;  // SND_PCM_FORMAT_S16_LE, _BE

// By default ALSA writes to stderr each step that fails as it looks for a
// device (several lines where there is no sound card); the program says
// once, in a line of its own, that the beep is silent.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// A sine with short ramps at both ends, so that it starts and stops without a click.
std::vector<int16_t> ToneSamples() {
  const int n = kToneRate * kToneMillis / 1000;
  const int ramp = kToneRate * 5 / 1000;
  std::vector<int16_t> tone(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double envelope = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(n - 1 - i) / ramp});
    tone[static_cast<size_t>(i)] =
        static_cast<int16_t>(8000.0 * envelope * std::sin(2.0 * std::numbers::pi * kToneHz * i / kToneRate));
  }
  return tone;
}

void TellSilent(const std::string& why) {
  std::fprintf(stderr, "typesaber: no sound device (%s); the beep is silent.\n", why.c_str());
}

}  // namespace

// The functions of ALSA's library the beep calls, by their C signatures
// (snd_pcm_t is Pcm here, snd_pcm_sframes_t long, snd_pcm_uframes_t
// unsigned long, the enumerations int).
struct Beeper::Alsa {
  using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

  int (*open)(Pcm** pcm, const char* name, int stream, int mode);
  int (*setParams)(Pcm* pcm, int format, int access, unsigned channels, unsigned rate, int softResample,
                   unsigned latencyMicros);
  long (*writei)(Pcm* pcm, const void* buffer, unsigned long frames);
  int (*start)(Pcm* pcm);
  int (*delay)(Pcm* pcm, long* frames);
  int (*recover)(Pcm* pcm, int err, int silent);
  int (*drop)(Pcm* pcm);
  int (*close)(Pcm* pcm);
  const char* (*strerror)(int err);
  int (*setErrorHandler)(ErrorHandler handler);

  // Null, with the reason in `why`, where the library or one of the
  // functions is missing. Once loaded it stays, with the configuration it
  // has read, for the next open.
  static std::unique_ptr<Alsa> Load(std::string& why) {
    constexpr const char* kLibrary = "libasound.so.2";
    void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* error = dlerror();
      why = error ? error : kLibrary;
      return nullptr;
    }
    auto alsa = std::make_unique<Alsa>();
    const char* missing = nullptr;
    auto find = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      if (!fn && !missing) missing = name;
    };
    find(alsa->open, "snd_pcm_open");
    find(alsa->setParams, "snd_pcm_set_params");
    find(alsa->writei, "snd_pcm_writei");
    find(alsa->start, "snd_pcm_start");
    find(alsa->delay, "snd_pcm_delay");
    find(alsa->recover, "snd_pcm_recover");
    find(alsa->drop, "snd_pcm_drop");
    find(alsa->close, "snd_pcm_close");
    find(alsa->strerror, "snd_strerror");
    find(alsa->setErrorHandler, "snd_lib_error_set_handler");
    if (missing) {
      why = std::string(kLibrary) + " has no " + missing;
      dlclose(lib);
      return nullptr;
    }
    alsa->setErrorHandler(IgnoreAlsaError);
    return alsa;
  }
};

// The thread is started with the program, which cannot start where the
// user's processes allow no second thread; ALSA waits for the first beep.
Beeper::Beeper() { thread_ = StartThreadWithoutSignals([this] { Run(); }); }

Beeper::~Beeper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Beeper::Beep() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requested_ || sounding_ || silent_) return;
    requested_ = true;
  }
  wake_.notify_one();
}

void Beeper::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || stop_; });
    if (stop_) break;
    requested_ = false;
    sounding_ = true;
    lock.unlock();
    Sound();
    lock.lock();
    sounding_ = false;
    if (!wake_.wait_for(lock, kDeviceLinger, [this] { return requested_ || stop_; })) {
      lock.unlock();
      CloseDevice();
      lock.lock();
    }
  }
  lock.unlock();
  // The program is ending: a tone still sounding is cut off, not waited
  // for, and the device left for the process's end to close (a sound
  // server's plug-in would make the close a round trip to the server).
  if (pcm_) alsa_->drop(pcm_);
}

void Beeper::Sound() {
  if (!OpenDevice()) return;
  const Clock::time_point begun = Clock::now();
  const auto giveUp = begun + kToneBudget;
  size_t written = 0;
  while (written < tone_.size()) {
    const long n = alsa_->writei(pcm_, tone_.data() + written, tone_.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
    } else if (n == 0 || n == -EAGAIN) {
      // Full: the device plays what it holds (it starts by itself only
      // once it is full, which it may never quite be).
      alsa_->start(pcm_);
      if (WaitEnds(Clock::now() + kFullPause, giveUp)) return;
    } else if (alsa_->recover(pcm_, static_cast<int>(n), 1) < 0 || Clock::now() >= giveUp) {
      // Not an underrun (the last tone played out) nor a suspend, or one
      // again and again: the device is gone, opened afresh for the next tone.
      CloseDevice();
      return;
    }
  }
  // A tone shorter than what the device holds does not start it by itself.
  alsa_->start(pcm_);
  // Until the tone has been played (or the program ends): no sooner than
  // it lasts, whatever a device that plays nowhere says, nor than the
  // device has played what it holds, waited for in one sleep as long as
  // the device says is left.
  Clock::time_point played = begun + std::chrono::milliseconds(kToneMillis);
  for (;;) {
    long queued = 0;
    if (alsa_->delay(pcm_, &queued) == 0 && queued > 0)
      played = std::max(played, Clock::now() + std::chrono::microseconds(queued * 1000000L / kToneRate));
    if (Clock::now() >= played) return;
    if (WaitEnds(played, giveUp)) return;
  }
}

bool Beeper::WaitEnds(Clock::time_point until, Clock::time_point giveUp) {
  std::unique_lock<std::mutex> lock(mutex_);
  return wake_.wait_until(lock, std::min(until, giveUp), [this] { return stop_; }) || Clock::now() >= giveUp;
}

bool Beeper::OpenDevice() {
  if (pcm_) return true;
  if (!alsa_) {
    std::string why;
    alsa_ = Alsa::Load(why);
    if (!alsa_) return NoDevice(why);
  }
  // Opened without waiting: a device another program holds is busy, not
  // waited for.
  Pcm* pcm = nullptr;
  int err = alsa_->open(&pcm, "default", kPlayback, kNonBlocking);
  if (err >= 0) {
    err = alsa_->setParams(pcm, kS16Native, kInterleaved, 1, kToneRate, 1, kLatencyMicros);
    if (err < 0) alsa_->close(pcm);
  }
  if (err < 0) return NoDevice(std::string("ALSA's default: ") + alsa_->strerror(err));
  pcm_ = pcm;
  if (tone_.empty()) tone_ = ToneSamples();
  return true;
}

void Beeper::CloseDevice() {
  if (!pcm_) return;
  alsa_->close(pcm_);
  pcm_ = nullptr;
}

// The game goes on without sound; the player is told once why there is no beep.
bool Beeper::NoDevice(const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = true;
  }
  TellSilent(why);
  return false;
}
