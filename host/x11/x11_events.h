// Where the X window's events come in and become the program's: keys,
// repaints and the close request; the window's own (its size, its bars,
// its frame) are handed to it.
//
// A close request enters here from two sources, onto one flag that the
// seam's CloseRequested reads: the window manager's WM_DELETE_WINDOW (noted
// by the read hooks as the connection reads it, however many events wait
// before it: host/x11/x11_read_hooks) and SIGTERM or SIGINT
// (host/posix/end_signals).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "host/host.h"
#include "host/x11/x11_connection.h"
#include "host/x11/x11_keys.h"
#include "host/x11/x11_screen.h"
#include "host/x11/x11_text_input.h"
#include "host/x11/x11_window.h"

union _XEvent;

class X11Events {
 public:
  X11Events(Display* d, X11Window& window);
  ~X11Events();
  X11Events(const X11Events&) = delete;
  X11Events& operator=(const X11Events&) = delete;

  bool Poll(host::Event& e);
  bool Wait(host::Event& e, int64_t timeoutMicros);
  // Sleeps; events that come meanwhile are kept, in order, for later. Only
  // a close ends it early.
  void Sleep(int ms);
  bool CloseAsked() const;
  // The X connection was read to its end just now (Xlib's flush reads what
  // came after it writes): for the moment, Xlib's queue holds all there is.
  void NoteXRead();
  // Maps the window and waits for it to appear; under a window manager
  // (`framed`) a moment more for its frame, whose size is known only then.
  void Show(bool framed);

  bool TextInputActive() const { return text_.Active(); }
  bool SetTextInput(bool on) { return text_.Switch(on); }

 private:
  void Take();
  void Handle(_XEvent& ev);
  void FitAgainIfScreenChanged(int64_t now);
  bool BlockUntil(int64_t deadline);
  bool TakePending(host::Event& e);
  void OnKey(_XEvent& ev, bool press);
  bool OnModifierKey(uint32_t keysym, bool down);
  void ReadNumLock();

  Display* d_;
  X11Window& window_;
  X11TextInput text_;
  std::atomic<bool> closeRequested_{false};
  std::deque<host::Event> pending_;
  XKeyReader keys_;
  bool shiftDown_[2] = {false, false};  // left, right
  bool ctrlDown_[2] = {false, false};
  unsigned numLockMask_ = 0;
  unsigned long wmProtocols_ = 0, wmDeleteWindow_ = 0, netWmPing_ = 0, frameExtents_ = 0;
  bool inPump_ = false;           // the events are taken between a frame's drawing calls
  bool exposed_ = false;          // the window told of an expose (the show waits for it)
  int64_t screenSettlesAt_ = 0;   // monitors asked for again until then (0: no change pending)
  ScreenRect fittedRoom_{};       // the room the window was last fitted to after a change
  int64_t lastXLook_ = 0;
};
