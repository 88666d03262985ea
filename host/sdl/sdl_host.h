// The real host: one SDL2 window with a software renderer, the keyboard, the
// clocks, a short beep and the per-user single-instance lock.
//
// Only sdl_host.cpp includes SDL; this header keeps it out of everyone else.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"


// A message box for start-up failures and faults. Works with or without a
// window or a display: the caption and the text always go to stderr as well.
void ShowSystemMessageBox(const std::string& captionUtf8, const std::string& textUtf8,
                          host::BoxIcon icon);

// The box of a copy that died of a fatal signal (fatal_fault.h) is shown by
// a fresh process of the program: true when this process is one. The entry
// asks this before anything else.
bool FaultBoxRequested();
// Shows that box and returns the exit code (0), also when it cannot be shown.
int RunFaultBox();

class SdlHost final : public host::Host {
 public:
  // Opens the main window: client area 640 x 432 (640k x 432k device
  // pixels on a desktop scaled by a whole k), black, at (0, 0), captioned
  // `initialCaption` (UTF-8), hidden until ShowWindow. On failure returns
  // null and says why in `failure` and, in words, in `detailUtf8`.
  static std::unique_ptr<SdlHost> Open(const std::string& initialCaption, host::StartupFailure& failure,
                                       std::string& detailUtf8);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  // host::Host
  bool PollEvent(host::Event& e) override;
  bool WaitEvent(host::Event& e, int64_t timeoutMicros) override;
  void Present(const uint32_t* pixels, host::Rect dirty) override;
  double RefreshMillis() override;
  void SleepMillis(int ms) override;
  int64_t MonotonicMicros() override;
  int64_t LocalMicrosOfDay() override;
  void Beep() override;
  host::Size ScreenSize() override;
  host::Size WindowOuterSize() override;
  void MoveWindowOuter(int x, int y) override;
  void SetTitle(const std::string& utf8) override;
  bool TextInputActive() override;
  bool SetTextInput(bool on) override;
  host::LockOutcome AcquireInstanceLock(const std::string& name) override;
  bool CloseRequested() override;
  void ShowWindow() override;
  void MessageBox(const std::string& captionUtf8, const std::string& textUtf8,
                  host::BoxIcon icon) override;

 private:
  struct Impl;
  explicit SdlHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
