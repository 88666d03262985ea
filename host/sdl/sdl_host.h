// The Linux desktop's host: one SDL2 window with a software renderer (drawn
// straight onto its X window where it can), the keyboard, the clocks, a
// short beep and the per-user single-instance lock. Its jobs live in files
// of their own: sdl_window (the window, its scale and scroll bars),
// sdl_events (events, keys, the close request), sdl_keys (keys to
// characters), sdl_beeper, sdl_message_box, and host/x11, host/posix.
//
// No SDL header is needed to use it.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "host/sdl/sdl_message_box.h"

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
  bool CloseRequested() override;
  void ShowWindow() override;
  void Present(const uint32_t* pixels, std::span<const host::Rect> parts) override;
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
  void MessageBox(const std::string& captionUtf8, const std::string& textUtf8,
                  host::BoxIcon icon) override;

 private:
  struct Impl;
  explicit SdlHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
