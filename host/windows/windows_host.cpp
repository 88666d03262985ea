// The Windows host's window procedure and the seam's calls, over the
// pieces of parts.h.
#include "host/windows/windows_host.h"

#include "host/windows/fatal_fault.h"
#include "host/windows/parts.h"
#include "host/windows/wait_rule.h"

struct WindowsHost::Impl {
  win::Window window;
  win::Clock clock;
  std::deque<host::Event> pending;
  bool closeRequested = false;
  double refreshMillis = 1000.0 / 60.0;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // Takes queued messages until one gives an event (or none is left); with
  // `keys` false the key messages stay in the queue.
  void Pump(bool keys);
};

namespace {

// Messages other than the keyboard's: a sleep takes these and leaves the keys.
constexpr DWORD kAllButKeys = QS_MOUSE | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_PAINT | QS_TIMER | QS_HOTKEY;

bool TakeMessage(MSG& m, bool keys) {
  if (keys) return PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE);
  return PeekMessageW(&m, nullptr, 0, WM_KEYFIRST - 1, PM_REMOVE) ||
         PeekMessageW(&m, nullptr, WM_KEYLAST + 1, 0xFFFFFFFFu, PM_REMOVE);
}

}  // namespace

LRESULT CALLBACK WindowsHost::Impl::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return self ? self->Handle(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT WindowsHost::Impl::Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (win::TranslateKeyMessage(msg, wp, lp, pending)) return 0;
  if (msg == win::Window::SizeAgainMessage() && window.Handle()) {
    window.SizeAgain();
    return 0;
  }
  switch (msg) {
    case WM_CLOSE:
      // Granted at once; the program ends and the window goes with it.
      closeRequested = true;
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing to save: the session may end
    case WM_ENDSESSION:
      // The session ends: the system may stop the process any time after
      // this returns, and the program ends at its next look, as at a close.
      if (wp) closeRequested = true;
      return 0;
    case WM_PAINT:
      if (window.Handle()) {
        window.Paint();
        pending.push_back(host::Event::RepaintRequest());
        return 0;
      }
      break;
    case WM_GETDPISCALEDSIZE:
      if (!window.Handle()) break;
      window.SizeAtDpi(static_cast<int>(wp), *reinterpret_cast<SIZE*>(lp));
      return TRUE;
    case WM_DPICHANGED:
      window.OnDpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    case WM_DISPLAYCHANGE:
      refreshMillis = window.RefreshMillis();
      if (window.Handle()) window.OnDisplayChange();
      break;
    case WM_GETMINMAXINFO:
      if (!window.Handle()) break;
      window.LimitSize(*reinterpret_cast<MINMAXINFO*>(lp));
      return 0;
    case WM_WINDOWPOSCHANGING:
      if (window.Handle()) window.LimitSize(*reinterpret_cast<WINDOWPOS*>(lp));
      break;
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED) window.OnSize();
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      window.OnScroll(msg == WM_HSCROLL, LOWORD(wp));
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      window.OnWheel(GET_WHEEL_DELTA_WPARAM(wp), msg == WM_MOUSEHWHEEL);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the whole client area
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void WindowsHost::Impl::Pump(bool keys) {
  MSG m;
  // Without the keys (a sleep) everything else is taken: a close must be seen.
  while ((!keys || pending.empty()) && !closeRequested && TakeMessage(m, keys)) {
    if (m.message == WM_QUIT) {
      closeRequested = true;
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

std::unique_ptr<WindowsHost> WindowsHost::Open(const std::string& initialCaption, host::StartupFailure& failure,
                                               std::string& detailUtf8) {
  // Per-monitor DPI awareness (v2) from the start, also where the manifest
  // does not say so: the window is then drawn crisp at every scale.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  auto impl = std::make_unique<Impl>();
  if (!impl->window.Create(win::Widen(initialCaption), &Impl::Proc, impl.get(), detailUtf8)) {
    failure = host::StartupFailure::Window;
    return nullptr;
  }
  impl->refreshMillis = impl->window.RefreshMillis();
  failure = host::StartupFailure::None;
  return std::unique_ptr<WindowsHost>(new WindowsHost(std::move(impl)));
}

WindowsHost::WindowsHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowsHost::~WindowsHost() = default;

bool WindowsHost::PollEvent(host::Event& e) {
  // A close stops the taking of events: the program ends at its next look.
  if (impl_->pending.empty()) impl_->Pump(true);
  if (impl_->pending.empty() || impl_->closeRequested) return false;
  e = impl_->pending.front();
  impl_->pending.pop_front();
  return true;
}

bool WindowsHost::WaitEvent(host::Event& e, int64_t timeoutMicros) {
  const int64_t deadline = winrules::DeadlineMicros(impl_->clock.MonotonicMicros(), timeoutMicros);
  for (;;) {
    if (PollEvent(e)) return true;
    if (impl_->closeRequested) return false;
    if (deadline != winrules::kNoDeadline && impl_->clock.MonotonicMicros() >= deadline) return false;
    impl_->clock.WaitUntil(deadline, QS_ALLINPUT);
  }
}

bool WindowsHost::CloseRequested() { return impl_->closeRequested; }

void WindowsHost::ShowWindow() { impl_->window.Show(); }

void WindowsHost::Present(const uint32_t* pixels, std::span<const host::Rect> parts) {
  for (const host::Rect& part : parts) impl_->window.Present(pixels, part);
}

double WindowsHost::RefreshMillis() { return impl_->refreshMillis; }

void WindowsHost::SleepMillis(int ms) {
  const int64_t deadline = impl_->clock.MonotonicMicros() + int64_t{ms > 0 ? ms : 0} * 1000;
  while (!impl_->closeRequested && impl_->clock.MonotonicMicros() < deadline) {
    impl_->Pump(false);
    if (impl_->closeRequested) return;
    impl_->clock.WaitUntil(deadline, kAllButKeys);
  }
}

int64_t WindowsHost::MonotonicMicros() { return impl_->clock.MonotonicMicros(); }
int64_t WindowsHost::LocalMicrosOfDay() { return win::Clock::LocalMicrosOfDay(); }
void WindowsHost::Beep() { win::DefaultBeep(); }
host::Size WindowsHost::ScreenSize() { return impl_->window.ScreenSize(); }
host::Size WindowsHost::WindowOuterSize() { return impl_->window.OuterSize(); }
void WindowsHost::MoveWindowOuter(int x, int y) { impl_->window.MoveOuter(x, y); }

void WindowsHost::SetTitle(const std::string& utf8) {
  impl_->window.SetCaption(win::Widen(utf8));
  win::SetFaultCaption(utf8);  // a crash's box is captioned with the window's current title
}

bool WindowsHost::TextInputActive() { return win::ImeOpen(impl_->window.Handle()); }
bool WindowsHost::SetTextInput(bool on) { return win::SwitchIme(impl_->window.Handle(), on); }

host::LockOutcome WindowsHost::AcquireInstanceLock(const std::string& name) { return win::AcquireMutex(name); }

void WindowsHost::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
  win::ShowBox(impl_->window.Handle(), captionUtf8, textUtf8, icon, icon == host::BoxIcon::Error);
}

// ---------------------------------------------------------------------------

void ShowSystemMessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
  win::ShowBox(nullptr, captionUtf8, textUtf8, icon, false);
}

bool FaultBoxRequested() { return GetEnvironmentVariableW(kFaultBoxTextVarW, nullptr, 0) > 0; }

int RunFaultBox() {
  const auto read = [](const wchar_t* name) {
    std::wstring v(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, v.data(), static_cast<DWORD>(v.size()));
    v.resize(n < v.size() ? n : 0);
    return win::Narrow(v);
  };
  const std::string text = read(kFaultBoxTextVarW), caption = read(kFaultBoxCaptionVarW);
  // Nothing started from here shows the box again.
  SetEnvironmentVariableW(kFaultBoxTextVarW, nullptr);
  SetEnvironmentVariableW(kFaultBoxCaptionVarW, nullptr);
  // The report is on stderr already, from the copy that crashed.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  MessageBoxW(nullptr, win::Widen(text).c_str(), win::Widen(caption).c_str(),
              MB_OK | MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND);
  return 0;
}
