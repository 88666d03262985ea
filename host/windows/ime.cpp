// The input method of the window through the input method manager: the
// rules are winrules::SwitchIme's, the calls are Imm*.
#include "host/windows/ime_switch.h"
#include "host/windows/parts.h"

namespace win {
namespace {

// The context this program made for its window, when it had to make one:
// destroyed with the window (ReleaseOwnImeContext).
HIMC gOwnContext = nullptr;

class Imm final : public winrules::InputMethodManager {
 public:
  explicit Imm(HWND hwnd) : hwnd_(hwnd), himc_(ImmGetContext(hwnd)) {}
  ~Imm() override {
    if (himc_) ImmReleaseContext(hwnd_, himc_);
  }
  bool HasContext() override { return himc_ != nullptr; }
  bool AssociateOwnContext() override {
    // IACE_DEFAULT gives the window the default context back; when there is
    // none to give, the window gets a context of its own.
    if (!ImmAssociateContextEx(hwnd_, nullptr, IACE_DEFAULT) || !(himc_ = ImmGetContext(hwnd_))) {
      if (!gOwnContext && !(gOwnContext = ImmCreateContext())) return false;
      ImmAssociateContext(hwnd_, gOwnContext);
      himc_ = ImmGetContext(hwnd_);
    }
    return himc_ != nullptr;
  }
  bool OpenStatus() override { return himc_ && ImmGetOpenStatus(himc_); }
  bool SetOpenStatus(bool open) override { return himc_ && ImmSetOpenStatus(himc_, open ? TRUE : FALSE); }

 private:
  HWND hwnd_;
  HIMC himc_;
};

}  // namespace

bool ImeOpen(HWND hwnd) {
  Imm imm(hwnd);
  return winrules::ImeActive(imm);
}

void ReleaseOwnImeContext(HWND hwnd) {
  if (!gOwnContext) return;
  // The window lets go of it first: a context still associated is not freed.
  if (hwnd) ImmAssociateContext(hwnd, nullptr);
  ImmDestroyContext(gOwnContext);
  gOwnContext = nullptr;
}

bool SwitchIme(HWND hwnd, bool on) {
  Imm imm(hwnd);
  return winrules::SwitchIme(imm, on);
}

}  // namespace win
