// The beep, on a thread of its own that owns everything of SDL's audio: the
// game only asks for a tone and goes on. The sound device is opened for a
// tone (not at start-up, which it would slow down) and closed again once
// the tones have stopped for a while, so that a silent game keeps no audio
// thread awake. At the program's end an open device is silenced, not
// closed: the process's end closes it, at no cost to the end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL_audio.h>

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
  void Run();
  void Sound();
  bool OpenDevice();
  void CloseDevice();
  bool NoDevice(const char* why);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool stop_ = false;
  bool sounding_ = false;
  SDL_AudioDeviceID device_ = 0;  // only this thread touches it
  bool failed_ = false;
  std::vector<int16_t> tone_;
};
