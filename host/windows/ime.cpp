// The input method of the window through the input method manager: the
// rules are winrules::SwitchIme's, the calls are Imm*.
#include "host/windows/ime_switch.h"
#include "host/windows/parts.h"

namespace win {
namespace {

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
      const HIMC own = ImmCreateContext();
      if (!own) return false;
      ImmAssociateContext(hwnd_, own);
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

bool SwitchIme(HWND hwnd, bool on) {
  Imm imm(hwnd);
  return winrules::SwitchIme(imm, on);
}

}  // namespace win
