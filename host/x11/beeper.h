// The beep, on ALSA's default device, from a thread of its own: the game
// only asks for a tone and goes on. ALSA's library (libasound.so.2) is
// loaded at the first beep, so that it neither slows the start-up nor is
// needed to play (without it the beep is silent). The device is opened for
// a tone and closed again once the tones have stopped for a while, so that
// a silent game keeps no sound device or server busy. The program's end
// never waits on a tone nor on the device: the tone is cut off, the device
// left for the process's end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Beeper {
 public:
  Beeper();
  ~Beeper();
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;

  // One beep at a time: while one is asked for or still sounding, a new one
  // is dropped.
  void Beep();

 private:
  struct Alsa;  // the library's functions this uses
  struct Pcm;   // ALSA's open device
  using Clock = std::chrono::steady_clock;

  void Run();
  void Sound();
  // Waits until `until` while the device plays; true when the program is
  // ending or the tone has had until `giveUp`.
  bool WaitEnds(Clock::time_point until, Clock::time_point giveUp);
  bool OpenDevice();
  void CloseDevice();
  bool NoDevice(const std::string& why);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stop_ = false;
  bool sounding_ = false;
  bool silent_ = false;  // no sound to be had: told once, then no beep asks for it
  // Only the beeper's thread touches these.
  std::unique_ptr<Alsa> alsa_;
  Pcm* pcm_ = nullptr;
  std::vector<int16_t> tone_;
};
