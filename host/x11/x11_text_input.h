// The input method, for a program that asks for it: no input context is
// made at the start (the input method is off, and keys are read through
// the X layout alone); the first switch on opens the X input method and
// gives the window a context of its own, whose committed text then comes
// as the typed characters.
#pragma once

#include <string>

#include "host/x11/x11_connection.h"

union _XEvent;
struct _XIM;
struct _XIC;

class X11TextInput {
 public:
  X11TextInput(Display* d, XWindow w) : d_(d), window_(w) {}
  ~X11TextInput();
  X11TextInput(const X11TextInput&) = delete;
  X11TextInput& operator=(const X11TextInput&) = delete;

  bool Active() const { return active_; }
  // False when the input method cannot be switched so (there is none to
  // switch on).
  bool Switch(bool on);
  // True when the input method took the event for itself.
  bool Filter(_XEvent& ev);
  // The text a key press committed, with the input method on.
  std::u32string Text(_XEvent& keyPress);

 private:
  bool Open();

  Display* d_;
  XWindow window_;
  _XIM* im_ = nullptr;
  _XIC* ic_ = nullptr;
  bool active_ = false;
};
