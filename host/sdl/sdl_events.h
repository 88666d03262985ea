// Where the desktop's window events come in and become the program's: keys,
// repaints and the close request.
//
// A close request enters here from four sources, all onto one flag that the
// seam's CloseRequested reads: SDL's quit and window-close events (seen by an
// event watch as SDL queues them, however full the queue), the window
// manager's WM_DELETE_WINDOW (noted by the X read hooks as the connection
// reads it, host/x11/x11_read_hooks), and SIGTERM or SIGINT (host/posix/end_signals).
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>

#include "host/host.h"
#include "host/sdl/sdl_window.h"
#include "host/x11/x11_connection.h"
#include "host/x11/x11_keys.h"

class SdlEvents {
 public:
  // With SDL's video up; `window` takes the events that are its own.
  explicit SdlEvents(SdlWindow& window);
  ~SdlEvents();
  SdlEvents(const SdlEvents&) = delete;
  SdlEvents& operator=(const SdlEvents&) = delete;

  // The X connection under the window, once there is one: waits block on
  // it, and floods are taken apart there.
  void AttachX(Display* x);

  bool Poll(host::Event& e);
  bool Wait(host::Event& e, int64_t timeoutMicros);
  // Sleeps; events that come meanwhile are kept, in order, for later. Only
  // a close ends it early.
  void Sleep(int ms);
  bool CloseAsked() const;
  // The X connection was read to its end just now (Xlib's flush reads what
  // came after it writes): for the moment, Xlib's queue holds all there is.
  void NoteXRead();

  // Turns one SDL event into host events; scrolling and redrawing are done
  // here and give no event.
  void Translate(const SDL_Event& ev);

 private:
  static int SDLCALL Watch(void* self, SDL_Event* ev);
  void TakeSdlEvents(bool always);
  void FitAgainIfScreenChanged(int64_t now);
  bool BlockUntil(int64_t deadline);
  bool TakePending(host::Event& e);
  void OnKeyDown(const SDL_KeyboardEvent& k);
  void OnXEvent(const SDL_SysWMmsg& msg);
  void OnTextInput(const char* utf8);
  bool OnModifierKey(SDL_Keycode sym, bool down);

  SdlWindow& window_;
  Display* x_ = nullptr;
  std::atomic<bool> closeRequested_{false};
  std::deque<host::Event> pending_;
  XKeyReader keys_;
  bool shiftDown_[2] = {false, false};  // left, right
  bool ctrlDown_[2] = {false, false};
  int64_t lastSdlPump_ = 0;
  int64_t screenSettlesAt_ = 0;  // monitors asked for again until then (0: no change pending)
  SDL_Rect fittedRoom_{};        // the room the window was last fitted to after a change
  int64_t lastXLook_ = 0;
};
