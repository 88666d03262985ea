#!/usr/bin/env bash
# One keyboard rule: every row of tests/keyboard_layouts.txt typed into the
# Windows program's window under wine, which takes its keyboard layout from
# the X server's (setxkbmap us, fr, jp, de, dvorak, us-intl), read back
# through ReadKey by the keyprobe tool: the same codes as on the desktop
# and in the page. Then the game on a French keyboard: "&" chooses nothing,
# Shift+1 mode 1.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../window/layout_keys.sh"

PROBE="$WIN_TOOLS/keyprobe.exe"
[ -f "$PROBE" ] || die "no $PROBE (bash scripts/windows.sh builds it)"
command -v setxkbmap >/dev/null && command -v xkbcomp >/dev/null ||
  die "setxkbmap and xkbcomp are missing (x11-xkb-utils; bash scripts/setup.sh)"

start_desktop
PROBE_PID=""
W=""

stop_probe() {
  [ -n "$PROBE_PID" ] || return 0
  kill -0 "$PROBE_PID" 2>/dev/null || fail "keyprobe ended early: $(tr -d '\r' <"$WT_TMP/probe.err" | tail -n 3)"
  "$TOOLS/xclose" "$W" || fail "xclose failed"
  wait_exit "$PROBE_PID" 10
  [ "$WT_RC" = 0 ] || fail "keyprobe exit code $WT_RC after the close request, want 0"
  PROBE_PID=""
}

# Wine reads the X layout as a program starts: a probe for each layout.
probe_for_layout() {
  stop_probe
  LAYOUT_OUT="$WT_TMP/probe-$1.out"
  start_wine PROBE_PID "$LAYOUT_OUT" "$WT_TMP/probe.err" "$PROBE"
  W=$(window_named keyprobe 30) || { fail "keyprobe shows no window: $(tail -n 3 "$WT_TMP/probe.err")"; return 1; }
  probe_ready() { grep -q '^ready' "$LAYOUT_OUT"; }
  wait_until 20 probe_ready || { fail "keyprobe never got ready"; return 1; }
  grep -q '^ready ime=2' "$LAYOUT_OUT" || fail "the input method is not off: $(head -n 1 "$LAYOUT_OUT")"
  focus "$W" || { fail "cannot focus the window"; return 1; }
}

# Wine gives a keysym on a spare keycode no virtual key, and types nothing
# with it: a full-width letter, which the keyboard cannot type, comes as
# Windows delivers a typed character, a WM_CHAR.
send_character() { wine "$WIN_TOOLS/postchar.exe" keyprobe "${1#U+}"; }
LAYOUT_SEND_CHARACTER=send_character

check_layout_rows "$TOOLS" "" probe_for_layout
stop_probe

# --- the game itself on a French keyboard: Shift+1 chooses mode 1 --------
use_layout fr || die "setxkbmap fr failed"
start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE"
W=$(game_window) || die "no game window: $(tail -n 3 "$WT_TMP/game.err")"
focus "$W" || die "cannot focus the game's window"
check_french_one "$W"
finish
