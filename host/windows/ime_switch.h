// The input-method switch of the Windows host, over the few input method
// manager calls it needs. No Windows header: the native suite tests the
// rules with a pretend manager, the host gives it the real one (ime.cpp).
//
// The window's context says whether typed text goes through the input
// method (its open status). A window that has no context (a system without
// Japanese input, or one that took it away) gets one of its own first. A
// switch that the manager refuses, or that does not take, is refused.
#pragma once

namespace winrules {

class InputMethodManager {
 public:
  virtual ~InputMethodManager() = default;
  virtual bool HasContext() = 0;            // ImmGetContext gave one
  virtual bool AssociateOwnContext() = 0;   // ImmAssociateContextEx / ImmCreateContext
  virtual bool OpenStatus() = 0;            // ImmGetOpenStatus
  virtual bool SetOpenStatus(bool open) = 0;  // ImmSetOpenStatus
};

// On when the window has a context and it is open.
inline bool ImeActive(InputMethodManager& m) { return m.HasContext() && m.OpenStatus(); }

// Switches the input method on or off; false when that cannot be done.
inline bool SwitchIme(InputMethodManager& m, bool on) {
  if (!m.HasContext()) {
    // Off needs no context: without one nothing is converted.
    if (!on) return true;
    if (!m.AssociateOwnContext() || !m.HasContext()) return false;
  }
  if (m.OpenStatus() == on) return true;
  return m.SetOpenStatus(on) && m.OpenStatus() == on;
}

}  // namespace winrules
