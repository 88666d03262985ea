// The Windows host: one Win32 window (Unicode API), its keys and input
// method, the clocks and waits, the beep, the message boxes, the
// single-instance mutex and the report of a fault nothing caught (the
// platform's part, host/desktop/platform.h, is defined here too).
//
// Only the .cpp files of this folder include windows.h.
#pragma once

#include <memory>
#include <string>

#include "host/desktop/platform.h"
#include "host/host.h"

// The answer to --help or --version (UTF-8): on standard output when there
// is one, else on the console that started the program, else in a box
// captioned `captionUtf8`. Returns the exit code.
int AnswerCommandLine(const std::string& captionUtf8, const std::string& textUtf8);

// A failure's detail (the API's error), to stderr and to the debugger's
// output: the boxes show only their own texts.
void ReportStartupDetail(const std::string& detailUtf8);

// The program's entry, called by the host's wWinMain (entry.cpp) with the
// command line as UTF-8 arguments; returns the exit code.
int ProgramMain(int argc, char** argv);

class WindowsHost final : public host::Host {
 public:
  // Makes the process per-monitor DPI aware and opens the main window:
  // client area 640k x 432k for the monitor's whole-number scale k, black,
  // at (0, 0), captioned `initialCaption` (UTF-8), hidden until ShowWindow.
  // On failure returns null and says why.
  static std::unique_ptr<WindowsHost> Open(const std::string& initialCaption, host::StartupFailure& failure,
                                           std::string& detailUtf8);
  ~WindowsHost() override;
  WindowsHost(const WindowsHost&) = delete;
  WindowsHost& operator=(const WindowsHost&) = delete;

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

  struct Impl;

 private:
  explicit WindowsHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
