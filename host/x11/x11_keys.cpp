#include "host/x11/x11_keys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <fstream>
#include <sstream>

#include "host/x11/x11_compose.h"
#include "host/typed.h"

char32_t CharacterOfKeysym(uint32_t keysym) {
  switch (keysym) {
    case XK_BackSpace: return 8;
    case XK_Tab:
    case XK_ISO_Left_Tab:  // Shift+Tab
    case XK_KP_Tab: return 9;
    case XK_Return:
    case XK_KP_Enter: return 13;
    case XK_Escape: return 27;
    default: break;
  }
  const uint32_t c = xkb_keysym_to_utf32(keysym);
  // Delete, Clear and the like are named keys; no other control character is typed.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return 0;
  return c;
}

namespace {

bool RegularFile(const char* path) {
  struct stat st {};
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string LocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = getenv(name); v && *v) return v;
  return "C";
}

// The locale's table as compose.dir names it (en_US.UTF-8's when the
// locale has none of its own).
std::string SystemTable(const std::string& locale) {
  const char* dir = getenv("XLOCALEDIR");
  const std::string root = dir && *dir ? dir : "/usr/share/X11/locale";
  std::ifstream in(root + "/compose.dir");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string file, name;
    if (!(words >> file >> name) || file[0] == '#') continue;
    if (!file.empty() && file.back() == ':') file.pop_back();
    if (name == locale) return root + "/" + file;
  }
  return root + "/en_US.UTF-8/Compose";
}

// The file Xlib would read: the user's own (only a regular file: a pipe or
// a device would hold the game), else the system's.
std::string ComposeTablePath() {
  if (!ComposeTableSkipped()) {
    if (const char* own = getenv("XCOMPOSEFILE"); own && *own) return RegularFile(own) ? own : "";
  }
  std::string config;
  if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg) config = std::string(xdg) + "/XCompose";
  const char* home = getenv("HOME");
  if (config.empty() && home && *home) config = std::string(home) + "/.config/XCompose";
  if (RegularFile(config.c_str())) return config;
  if (home && *home) {
    const std::string dot = std::string(home) + "/.XCompose";
    if (RegularFile(dot.c_str())) return dot;
  }
  return SystemTable(LocaleName());
}

bool DeadOrCompose(uint32_t keysym) {
  return (keysym >= XK_dead_grave && keysym <= 0xfe8f) || keysym == XK_Multi_key;
}

}  // namespace

struct XKeyReader::Compose {
  xkb_context* context = nullptr;
  xkb_compose_table* table = nullptr;
  xkb_compose_state* state = nullptr;
  ~Compose() {
    xkb_compose_state_unref(state);
    xkb_compose_table_unref(table);
    xkb_context_unref(context);
  }
};

XKeyReader::XKeyReader() = default;
XKeyReader::~XKeyReader() = default;

uint32_t XKeyReader::Composed(uint32_t keysym, std::string& utf8) {
  if (!compose_) {
    if (!DeadOrCompose(keysym) || composeTried_) return keysym;
    // Once: a table that cannot be read leaves dead keys typing nothing.
    composeTried_ = true;
    auto c = std::make_unique<Compose>();
    c->context = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    const std::string path = ComposeTablePath();
    FILE* file = c->context && !path.empty() ? fopen(path.c_str(), "re") : nullptr;
    if (file) {
      c->table = xkb_compose_table_new_from_file(c->context, file, LocaleName().c_str(), XKB_COMPOSE_FORMAT_TEXT_V1,
                                                 XKB_COMPOSE_COMPILE_NO_FLAGS);
      fclose(file);
    }
    if (c->table) c->state = xkb_compose_state_new(c->table, XKB_COMPOSE_STATE_NO_FLAGS);
    if (!c->state) return DeadOrCompose(keysym) ? 0 : keysym;
    compose_ = std::move(c);
  }
  xkb_compose_state* s = compose_->state;
  if (xkb_compose_state_feed(s, keysym) == XKB_COMPOSE_FEED_IGNORED) return keysym;  // a modifier
  switch (xkb_compose_state_get_status(s)) {
    case XKB_COMPOSE_NOTHING: return DeadOrCompose(keysym) ? 0 : keysym;
    case XKB_COMPOSE_COMPOSING: return 0;
    case XKB_COMPOSE_CANCELLED:  // a sequence the table does not know types nothing, as in Xlib
      xkb_compose_state_reset(s);
      return 0;
    case XKB_COMPOSE_COMPOSED: {
      const uint32_t sym = xkb_compose_state_get_one_sym(s);
      char text[64] = {};
      xkb_compose_state_get_utf8(s, text, sizeof text);
      xkb_compose_state_reset(s);
      if (sym != XKB_KEY_NoSymbol) return sym;
      utf8 = text;
      return 0;
    }
  }
  return 0;
}

std::u32string XKeyReader::Typed(Display* d, unsigned keycode, unsigned state) {
  XKeyEvent key{};
  key.type = KeyPress;
  key.display = d;
  key.keycode = keycode;
  // The keysym of the key's level; Ctrl and Alt are applied after it.
  key.state = state & ~(ControlMask | Mod1Mask);
  KeySym keysym = NoSymbol;
  char ignored[32];
  XLookupString(&key, ignored, sizeof ignored, &keysym, nullptr);
  if (keysym == NoSymbol || IsModifierKey(keysym)) return {};
  std::string utf8;
  const uint32_t sym = Composed(static_cast<uint32_t>(keysym), utf8);
  const bool ctrl = (state & ControlMask) != 0, alt = (state & Mod1Mask) != 0;
  if (sym != 0) {
    const char32_t c = host::TypedCharacter(CharacterOfKeysym(sym), ctrl, alt);
    return c ? std::u32string(1, c) : std::u32string();
  }
  // A composed text without one keysym: each of its characters.
  return host::CodePointsOfUtf8(utf8);
}
