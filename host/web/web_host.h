// The browser host: the page's canvas, keyboard, clocks, WebAudio beep and
// Web Locks single-instance lock, behind the same seam as the desktop.
//
// Only web_host.cpp includes Emscripten's headers; the page's side of each
// service is web/host.js. Waits suspend the program through Asyncify and hand
// the browser back its event loop until a key arrives or the time is up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

class WebHost final : public host::Host {
 public:
  WebHost();

  // The program has ended with `exitCode`: the canvas keeps its last frame
  // and the page says the game has ended, or, where the lock was held by
  // another tab, shows that notice instead of a game.
  void ShowEnd(int exitCode);

  // The fault box's text, as the desktop's: `before`, the program's current
  // line (read from `line` when the fault comes), `after`. The page builds
  // it itself, for faults the program never sees (a trap, an error of the
  // page's own).
  void InstallFaultReport(const std::string& before, const std::string& after, const int16_t* line);

  // host::Host
  bool PollEvent(host::Event& e) override;
  bool WaitEvent(host::Event& e, int64_t timeoutMicros) override;
  bool CloseRequested() override { return false; }  // a page is not closed, only left
  void Present(const uint32_t* pixels, std::span<const host::Rect> parts) override;
  double RefreshMillis() override;
  void SleepMillis(int ms) override;
  int64_t MonotonicMicros() override;
  int64_t LocalMicrosOfDay() override;
  void Beep() override;
  host::Size ScreenSize() override;
  host::Size WindowOuterSize() override { return {host::kWidth, host::kHeight}; }
  void MoveWindowOuter(int, int) override {}  // the page places the canvas itself
  void SetTitle(const std::string& utf8) override;
  bool TextInputActive() override { return textInput_; }
  bool SetTextInput(bool on) override;
  host::LockOutcome AcquireInstanceLock(const std::string& name) override;
  void MessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) override;
  void MenuWait(bool waiting) override;

 private:
  // One part of a frame onto the canvas.
  void PresentPart(const uint32_t* pixels, host::Rect part);

  std::vector<uint32_t> rgba_;  // the canvas's pixels in its byte order (R, G, B, A)
  bool textInput_ = false;      // the page reads keys as with the input method off
  bool lockRefused_ = false;
  double lastTurnEndMillis_ = 0;  // when the browser last had its turn
};
