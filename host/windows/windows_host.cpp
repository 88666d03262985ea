// The Windows host's window procedure and the seam's calls, over the
// pieces of parts.h.
#include "host/windows/windows_host.h"

#include "host/windows/fatal_fault.h"
#include "host/windows/parts.h"
#include "host/windows/wait_rule.h"

// The game is one sequential procedure; the window's messages are taken
// on a fiber of their own, the message fiber, each time the game pumps.
// The system's modal loops (the system menu, a caption drag, a resize)
// run inside a dispatch and do not return until they end: while one lasts,
// its own timer resumes the game between its messages, and a close taken
// there resumes it at once. One thread, so the key queue, the close and
// the window's calls need no lock, and the game's end never unwinds
// through the system's frames.
struct WindowsHost::Impl {
  win::Window window;
  win::Clock clock;
  std::deque<host::Event> pending;
  bool closeRequested = false;
  double refreshMillis = 1000.0 / 60.0;
  void* gameFiber = nullptr;
  void* messageFiber = nullptr;  // null where fibers cannot be made: the game pumps itself
  bool untilEvent = true;        // the message fiber's next pump stops at the first event
  int modalDepth = 0;            // > 0: the message fiber is inside a modal loop
  int64_t resumedAt = 0;         // when a modal loop's timer last resumed the game
  // The queue was found empty at `quietSince` (a look that took everything,
  // or a wait that ran to its due time): a look just after is not made.
  bool quiet = false;
  int64_t quietSince = 0;

  void Quiet(bool q) {
    quiet = q;
    if (q) quietSince = clock.MonotonicMicros();
  }
  bool WorthALook() { return winrules::WorthALook(quiet, clock.MonotonicMicros() - quietSince, InModalLoop()); }

  ~Impl();
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // Takes queued messages, all of them or (`untilEvent`) until one gives an
  // event; on the message fiber, or on the game's when there is none.
  void Pump(bool untilEvent);
  static void CALLBACK MessageFiberMain(void* self);
  // The game's side: the message fiber pumps and hands back.
  void RunPump(bool untilEvent);
  bool InModalLoop() const { return modalDepth > 0; }
  bool onMessageFiber = false;  // which of the two runs now
  bool OnMessageFiber() const { return onMessageFiber; }
  void SwitchTo(bool toMessageFiber) {
    onMessageFiber = toMessageFiber;
    SwitchToFiber(toMessageFiber ? messageFiber : gameFiber);
  }
  // The game's side while a modal loop lasts: back to that loop until its
  // timer at `deadline` (kNoDeadline: none), a close or the loop's end.
  void YieldToModalLoop(int64_t deadline);
  // The message fiber's side: the game runs until it waits again.
  void ResumeGame();
  // DefWindowProc for a message that may run a modal loop of its own.
  LRESULT AroundModalLoop(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};

namespace {

// The timer of a modal loop that resumes the game.
constexpr UINT_PTR kGameTimer = 1;
// While a modal loop lasts, a game that computes without waiting hands
// back to the loop after this long, so that the menu stays alive.
constexpr int64_t kModalSliceMicros = 10000;

}  // namespace

WindowsHost::Impl::~Impl() {
  // Nothing reaches this object once it goes; a modal loop left suspended
  // keeps its fiber: the process is ending.
  if (window.Handle()) SetWindowLongPtrW(window.Handle(), GWLP_USERDATA, 0);
  win::ReleaseOwnImeContext(window.Handle());
  if (messageFiber && !InModalLoop()) DeleteFiber(messageFiber);
}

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
      // Granted at once; the program ends and the window goes with it,
      // from inside a modal loop too.
      closeRequested = true;
      if (InModalLoop() && OnMessageFiber()) ResumeGame();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing to save: the session may end
    case WM_ENDSESSION:
      // The session ends: the system may stop the process any time after
      // this returns, and the program ends at its next look, as at a close.
      if (wp) {
        closeRequested = true;
        if (InModalLoop() && OnMessageFiber()) ResumeGame();
      }
      return 0;
    case WM_SYSCOMMAND:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      // The system menu, a move, a size, and the wait of a click on the
      // caption that may become a drag: each may be a modal loop.
      if (OnMessageFiber()) return AroundModalLoop(hwnd, msg, wp, lp);
      break;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
      // The system's loop starts: the game goes on between its messages.
      if (OnMessageFiber()) {
        ++modalDepth;
        ResumeGame();
      }
      break;
    case WM_EXITMENULOOP:
    case WM_EXITSIZEMOVE:
      if (OnMessageFiber() && modalDepth > 0 && --modalDepth == 0) KillTimer(hwnd, kGameTimer);
      break;
    case WM_TIMER:
      if (wp != kGameTimer) break;
      KillTimer(hwnd, kGameTimer);
      if (InModalLoop() && OnMessageFiber()) ResumeGame();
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

void WindowsHost::Impl::Pump(bool stopAtEvent) {
  MSG m;
  // A sleep takes everything (stopAtEvent false): the system's keys and a
  // close are acted on at once, and the typed keys wait in `pending`, in
  // their order, for the pump after the sleep.
  for (;;) {
    if ((stopAtEvent && !pending.empty()) || closeRequested) return;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) break;
    if (m.message == WM_QUIT) {
      closeRequested = true;
      return;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  Quiet(true);
}

void CALLBACK WindowsHost::Impl::MessageFiberMain(void* p) {
  auto* self = static_cast<Impl*>(p);
  for (;;) {
    self->Pump(self->untilEvent);
    self->SwitchTo(false);
  }
}

void WindowsHost::Impl::RunPump(bool stopAtEvent) {
  // After a close nothing more is taken, and the game never hands back to
  // a modal loop: it ends.
  if (closeRequested) return;
  if (!messageFiber) {
    Pump(stopAtEvent);
    return;
  }
  if (InModalLoop()) {
    // The modal loop takes the messages; the game only lets it run.
    if (clock.MonotonicMicros() - resumedAt >= kModalSliceMicros) YieldToModalLoop(clock.MonotonicMicros());
    return;
  }
  untilEvent = stopAtEvent;
  SwitchTo(true);
}

void WindowsHost::Impl::YieldToModalLoop(int64_t deadline) {
  if (deadline == winrules::kNoDeadline) {
    KillTimer(window.Handle(), kGameTimer);
  } else {
    SetTimer(window.Handle(), kGameTimer, winrules::ModalTimerMillis(deadline - clock.MonotonicMicros()), nullptr);
  }
  SwitchTo(true);
}

LRESULT WindowsHost::Impl::AroundModalLoop(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Counted as one from the start, before the loop says so (a click on the
  // caption waits inside DefWindowProc before any WM_ENTERSIZEMOVE): the
  // timer resumes the game while it lasts.
  ++modalDepth;
  SetTimer(hwnd, kGameTimer, winrules::kTimerMinimumMillis, nullptr);
  const LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
  if (--modalDepth == 0) KillTimer(hwnd, kGameTimer);
  return r;
}

void WindowsHost::Impl::ResumeGame() {
  resumedAt = clock.MonotonicMicros();
  SwitchTo(false);
}

std::unique_ptr<WindowsHost> WindowsHost::Open(const std::string& initialCaption, host::StartupFailure& failure,
                                               std::string& detailUtf8) {
  // Per-monitor DPI awareness from the start, also where the manifest does
  // not say so: the window is then drawn crisp at every scale.
  win::MakeDpiAware();
  auto impl = std::make_unique<Impl>();
  if (!impl->window.Create(win::Widen(initialCaption), &Impl::Proc, impl.get(), failure, detailUtf8)) return nullptr;
  impl->refreshMillis = impl->window.RefreshMillis();
  // The game's fiber is this thread; without fibers the game pumps itself
  // and a modal loop holds it, as a plain message loop would.
  impl->gameFiber = ConvertThreadToFiber(nullptr);
  if (impl->gameFiber) impl->messageFiber = CreateFiber(0, &Impl::MessageFiberMain, impl.get());
  if (!impl->messageFiber) win::ReportApiError("CreateFiber", GetLastError());
  failure = host::StartupFailure::None;
  return std::unique_ptr<WindowsHost>(new WindowsHost(std::move(impl)));
}

WindowsHost::WindowsHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowsHost::~WindowsHost() = default;

bool WindowsHost::PollEvent(host::Event& e) {
  // A close stops the taking of events: the program ends at its next look.
  if (impl_->pending.empty() && impl_->WorthALook()) impl_->RunPump(true);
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
    if (impl_->InModalLoop()) impl_->YieldToModalLoop(deadline);
    else impl_->Quiet(!impl_->clock.WaitUntil(deadline, QS_ALLINPUT));
  }
}

bool WindowsHost::CloseRequested() { return impl_->closeRequested; }

// The window's own calls may leave messages for it (a paint, a move): the
// next pump looks.
void WindowsHost::ShowWindow() {
  impl_->window.Show();
  impl_->quiet = false;
}

void WindowsHost::Present(const uint32_t* pixels, std::span<const host::Rect> parts) {
  for (const host::Rect& part : parts) impl_->window.Present(pixels, part);
}

double WindowsHost::RefreshMillis() { return impl_->refreshMillis; }

void WindowsHost::SleepMillis(int ms) {
  const int64_t deadline = impl_->clock.MonotonicMicros() + int64_t{ms > 0 ? ms : 0} * 1000;
  while (!impl_->closeRequested && impl_->clock.MonotonicMicros() < deadline) {
    if (impl_->InModalLoop()) {
      impl_->YieldToModalLoop(deadline);
      continue;
    }
    // Everything that comes is taken at once (a close, Alt+F4, the system
    // menu); the typed keys are held for the pump after the sleep.
    if (impl_->WorthALook()) impl_->RunPump(false);
    if (impl_->closeRequested) return;
    if (!impl_->InModalLoop()) impl_->Quiet(!impl_->clock.WaitUntil(deadline, QS_ALLINPUT));
  }
}

int64_t WindowsHost::MonotonicMicros() { return impl_->clock.MonotonicMicros(); }
int64_t WindowsHost::LocalMicrosOfDay() { return win::Clock::LocalMicrosOfDay(); }
void WindowsHost::Beep() { win::DefaultBeep(); }
host::Size WindowsHost::ScreenSize() { return impl_->window.ScreenSize(); }
host::Size WindowsHost::WindowOuterSize() { return impl_->window.OuterSize(); }
void WindowsHost::MoveWindowOuter(int x, int y) {
  impl_->window.MoveOuter(x, y);
  impl_->quiet = false;
}

void WindowsHost::SetTitle(const std::string& utf8) {
  impl_->window.SetCaption(win::Widen(utf8));
  impl_->quiet = false;
  win::SetFaultCaption(utf8);  // a crash's box is captioned with the window's current title
}

bool WindowsHost::TextInputActive() { return win::ImeOpen(impl_->window.Handle()); }
bool WindowsHost::SetTextInput(bool on) { return win::SwitchIme(impl_->window.Handle(), on); }

host::LockOutcome WindowsHost::AcquireInstanceLock(const std::string& name) { return win::AcquireMutex(name); }

void WindowsHost::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
  win::ShowBox(impl_->window.Handle(), captionUtf8, textUtf8, icon, icon == host::BoxIcon::Error);
  impl_->quiet = false;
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
  win::MakeDpiAware();
  MessageBoxW(nullptr, win::Widen(text).c_str(), win::Widen(caption).c_str(),
              MB_OK | MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND);
  return 0;
}
