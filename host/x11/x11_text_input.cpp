#include "host/x11/x11_text_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <string>

#include "host/typed.h"

X11TextInput::~X11TextInput() {
  if (ic_) XDestroyIC(ic_);
  if (im_) XCloseIM(im_);
}

// The input method of the user's locale (XMODIFIERS names a server of its
// own), else Xlib's built-in one. The locale is the user's while the input
// method opens, and the program's again after.
bool X11TextInput::Open() {
  const char* was = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = was ? was : "C";
  std::setlocale(LC_CTYPE, "");
  if (XSupportsLocale()) {
    for (const char* modifiers : {"", "@im=none"}) {
      XSetLocaleModifiers(modifiers);
      if ((im_ = XOpenIM(d_, nullptr, nullptr, nullptr))) break;
    }
  }
  if (im_) {
    ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_, XNFocusWindow,
                    window_, nullptr);
    if (!ic_) {
      XCloseIM(im_);
      im_ = nullptr;
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  if (!ic_) return false;
  // The events the input method needs of the window, beside the program's own.
  long need = 0;
  XWindowAttributes a{};
  if (!XGetICValues(ic_, XNFilterEvents, &need, nullptr) && XGetWindowAttributes(d_, window_, &a))
    XSelectInput(d_, window_, a.your_event_mask | need);
  return true;
}

bool X11TextInput::Switch(bool on) {
  if (on == active_) return true;
  if (on) {
    if (!ic_ && !Open()) return false;
    XSetICFocus(ic_);
  } else {
    XUnsetICFocus(ic_);
    // What was being composed goes with it.
    if (char* left = Xutf8ResetIC(ic_)) XFree(left);
  }
  active_ = on;
  return true;
}

bool X11TextInput::Filter(XEvent& ev) { return ic_ && XFilterEvent(&ev, 0); }

std::u32string X11TextInput::Text(XEvent& keyPress) {
  XKeyEvent& key = keyPress.xkey;
  if (!ic_ || !active_) return {};
  char buffer[64];
  KeySym keysym = 0;
  Status status = 0;
  std::string utf8;
  int n = Xutf8LookupString(ic_, &key, buffer, sizeof buffer, &keysym, &status);
  if (status == XBufferOverflow && n > 0) {
    utf8.resize(static_cast<size_t>(n));
    n = Xutf8LookupString(ic_, &key, utf8.data(), n, &keysym, &status);
  } else if (n > 0) {
    utf8.assign(buffer, static_cast<size_t>(n));
  }
  if (status != XLookupChars && status != XLookupBoth) return {};
  std::u32string text;
  for (const char32_t c : host::CodePointsOfUtf8(utf8.c_str()))
    if (c >= 32 && c != 127) text += c;
  return text;
}
