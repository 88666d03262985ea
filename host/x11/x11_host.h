// The Linux desktop's host, on Xlib alone: one X window that the picture is
// put onto (x11_window, x11_picture), its events, keys and close request
// (x11_events, x11_keys), the input method for a program that switches it
// on (x11_text_input), the clocks, a short beep whose sound library loads
// at the first beep, the boxes, and the per-user single-instance lock
// (host/posix).
#pragma once

#include <memory>
#include <string>

#include "host/host.h"

class X11Host final : public host::Host {
 public:
  // Opens the main window: client area 640 x 432 (640k x 432k device
  // pixels on a desktop scaled by a whole k), black, at (0, 0), captioned
  // `initialCaption` (UTF-8), hidden until ShowWindow. On failure returns
  // null and says why in `failure` and, in words, in `detailUtf8`.
  static std::unique_ptr<X11Host> Open(const std::string& initialCaption, host::StartupFailure& failure,
                                       std::string& detailUtf8);
  ~X11Host() override;
  X11Host(const X11Host&) = delete;
  X11Host& operator=(const X11Host&) = delete;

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
  explicit X11Host(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
