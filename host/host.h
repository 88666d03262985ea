// The seam between the screen services and the platform.
//
// Everything the services need from the machine goes through this one small
// interface: window events, showing a frame, sleeping, the clocks, the beep,
// the window's geometry and caption, the input-method switch, the
// single-instance lock and a message box. Each host lives in a folder of its
// own under host/ and is the only code that includes its platform's headers:
// host/x11 (the Linux desktop, with host/posix), host/windows
// (Windows), host/web (the browser) and host/headless (tests, on a virtual
// clock).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace host {

inline constexpr int kWidth = 640;   // client area in pixels
inline constexpr int kHeight = 432;

// Keys that type no character. The services turn them into key codes.
enum class NamedKey : uint8_t {
  Right, Left, Up, Down, Home, End, PageUp, PageDown, Insert, Delete, Clear, Execute,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

enum class Modifier : uint8_t { Shift, Ctrl };

struct Event {
  enum class Type : uint8_t {
    Character,  // a typed character: `character`, a code point (layout, Shift, Caps Lock, Ctrl applied: host/typed.h)
    Named,      // a key that types no character: `key`, with `shift` held or not
    Modifier,   // Shift or Ctrl pressed (`pressed`) or released
    Repaint,    // the window system asks for the client area to be redrawn
  };
  Type type = Type::Repaint;
  char32_t character = 0;
  NamedKey key = NamedKey::Right;
  Modifier modifier = Modifier::Shift;
  bool shift = false;
  bool pressed = false;

  static Event Char(char32_t c) { Event e; e.type = Type::Character; e.character = c; return e; }
  static Event Named(NamedKey k, bool shift = false) {
    Event e; e.type = Type::Named; e.key = k; e.shift = shift; return e;
  }
  static Event Mod(Modifier m, bool down) {
    Event e; e.type = Type::Modifier; e.modifier = m; e.pressed = down; return e;
  }
  static Event RepaintRequest() { Event e; e.type = Type::Repaint; return e; }
};

// A rectangle of pixels, right and bottom exclusive. Empty when w or h is 0.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
};

struct Size {
  int width = 0, height = 0;
};

enum class LockResult { Acquired, HeldByOther, Failed };
struct LockOutcome {
  LockResult result = LockResult::Failed;
  std::string detail;  // for Failed: why, and where (UTF-8)
};
enum class BoxIcon { Stop, Exclamation, Error };

// Why a host could not open the window; the start-up turns it into the
// failure box's text.
enum class StartupFailure { None, NoDisplay, Window, GraphicsPlane, Other };

class Host {
 public:
  virtual ~Host() = default;

  // Takes the next queued window event without waiting. False when none.
  virtual bool PollEvent(Event& e) = 0;
  // Waits at most `timeoutMicros` (no limit when negative) for the next
  // window event; returns at once when one is queued or arrives. False when
  // the time ran out, or when a close was requested.
  virtual bool WaitEvent(Event& e, int64_t timeoutMicros) = 0;
  // The one way a close comes in: true once the user has asked to close the
  // window (or the session asked the program to end), seen as the request
  // arrived. However many events still wait in the queue, it is never lost;
  // no event stands for it.
  virtual bool CloseRequested() = 0;

  // Puts the window on the desktop, showing the last frame presented. The
  // start-up calls it once, when this copy may run (after the
  // single-instance lock is ours); nothing is on the desktop before.
  virtual void ShowWindow() {}

  // Shows one frame: the 640 x 432 on-screen image (0xAARRGGBB, row after
  // row), of which `parts` changed since the previous frame. The parts reach
  // the window system together, before it returns.
  virtual void Present(const uint32_t* pixels, std::span<const Rect> parts) = 0;
  // Milliseconds between two refreshes of the display; asks, does nothing.
  virtual double RefreshMillis() { return 1000.0 / 60.0; }

  // Sleeps without taking any event; returns early once a close is requested.
  virtual void SleepMillis(int ms) = 0;
  // A clock that never goes back, for pacing; microseconds.
  virtual int64_t MonotonicMicros() = 0;
  // Local time of day in microseconds since midnight, 0 .. 86,399,999,999.
  virtual int64_t LocalMicrosOfDay() = 0;

  // Starts a short tone and returns at once; silent without a sound device.
  virtual void Beep() = 0;

  // Size of the desktop, and of the window with its frame and caption.
  virtual Size ScreenSize() = 0;
  virtual Size WindowOuterSize() = 0;
  // Moves the window's outer top-left corner to (x, y) on the desktop.
  virtual void MoveWindowOuter(int x, int y) = 0;
  virtual void SetTitle(const std::string& utf8) = 0;

  // The input method: on means typed text may go through a conversion window.
  virtual bool TextInputActive() = 0;
  // Switches it; false when the platform refuses.
  virtual bool SetTextInput(bool on) = 0;

  // Takes the per-user lock of the given name, held until the process ends.
  virtual LockOutcome AcquireInstanceLock(const std::string& name) = 0;

  virtual void MessageBox(const std::string& captionUtf8, const std::string& textUtf8,
                          BoxIcon icon) = 0;

  // The program waits on its title menu for the player's choice (true), or
  // has taken a key there (false). No game is under way while it waits: the
  // browser's page shows and takes a new version of itself then.
  virtual void MenuWait(bool waiting) { (void)waiting; }

  // Called at every statement boundary of the game; lets a virtual clock
  // move on through busy loops. Costs nothing on a real host.
  virtual void StatementTick() {}
};

}  // namespace host
