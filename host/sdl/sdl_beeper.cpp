#include "host/sdl/sdl_beeper.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "host/posix/end_signals.h"

namespace {

constexpr int kToneRate = 22050;
constexpr int kToneHz = 880;
constexpr int kToneMillis = 60;
// The sound device stays open this long after a tone, for the next one;
// then it is closed, so that silence costs nothing.
constexpr auto kDeviceLinger = std::chrono::milliseconds(1500);

}  // namespace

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
    if (requested_ || sounding_) return;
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
  // The program is ending: closing the device would cost it tens of
  // milliseconds of waiting for SDL's audio thread, for nothing the player
  // could hear. It is silenced and left to the end of the process.
  if (device_ != 0) {
    SDL_PauseAudioDevice(device_, 1);
    SDL_ClearQueuedAudio(device_);
  }
  // What SDL kept for this thread (its error text) goes with it.
  SDL_TLSCleanup();
}

void Beeper::Sound() {
  if (!OpenDevice()) return;
  SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(int16_t)));
  SDL_PauseAudioDevice(device_, 0);
  // Until the tone has been played (or the program ends).
  for (int waited = 0; SDL_GetQueuedAudioSize(device_) > 0 && waited < 4 * kToneMillis; waited += 5) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stop_; })) break;
  }
}

bool Beeper::OpenDevice() {
  if (device_ != 0) return true;
  if (failed_) return false;
  // On its own: a failing audio driver must not take the video down with it.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return NoDevice(SDL_GetError());
  SDL_AudioSpec want{};
  want.freq = kToneRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return NoDevice(why.c_str());
  }
  if (tone_.empty()) {
    // A sine with short ramps at both ends, so that it starts and stops without a click.
    const int n = kToneRate * kToneMillis / 1000;
    const int ramp = kToneRate * 5 / 1000;
    tone_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double envelope =
          std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(n - 1 - i) / ramp});
      tone_[static_cast<size_t>(i)] = static_cast<int16_t>(
          8000.0 * envelope * std::sin(2.0 * std::numbers::pi * kToneHz * i / kToneRate));
    }
  }
  return true;
}

void Beeper::CloseDevice() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

// The game goes on without sound; the player is told once why there is no beep.
bool Beeper::NoDevice(const char* why) {
  failed_ = true;
  std::fprintf(stderr, "typesaber: no sound device (%s); the beep is silent.\n", why);
  return false;
}
