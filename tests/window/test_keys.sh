#!/usr/bin/env bash
# Real key presses into the real window, read back through ReadKey by the
# keyprobe tool: letters with Shift and Caps Lock, the US number row and
# marks, Ctrl+letters, the control keys, the named keys and the keypad.
# Usage: test_keys.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

TOOLS=${2:?build/tests dir}
PROBE="$TOOLS/keyprobe"
[ -x "$PROBE" ] || die "no keyprobe in $TOOLS"

start_xvfb

# start_probe [ime-on]: starts keyprobe, sets PROBE_PID, W and OUT.
start_probe() {
  OUT="$WT_TMP/probe$#.out"
  start_program PROBE_PID "$OUT" "$WT_TMP/probe.err" "$PROBE" "$@"
  W=$(window_of_pid "$PROBE_PID" 10) || die "keyprobe shows no window: $(cat "$WT_TMP/probe.err")"
  probe_ready() { grep -q '^ready' "$OUT"; }
  wait_until 10 probe_ready || die "keyprobe never got ready: $(cat "$WT_TMP/probe.err")"
  # No window manager: give the window the keyboard ourselves.
  xdotool windowfocus --sync "$W" || die "cannot focus the window"
}

stop_probe() {
  kill -0 "$PROBE_PID" 2>/dev/null || fail "keyprobe ended early: $(cat "$WT_TMP/probe.err")"
  "$TOOLS/xclose" "$W" || fail "xclose failed"
  wait_exit "$PROBE_PID" 5
  [ "$WT_RC" = 0 ] || fail "keyprobe exit code $WT_RC after the close request, want 0"
}

MARK=ctrl+x
MARK_CODE=24
count() { tail -n +2 "$OUT" | wc -l; }
marked_since() { [ "$(tail -n +2 "$OUT" | tail -n +$(($1 + 1)) | tail -n 1)" = "$MARK_CODE" ]; }

# check "description" "expected codes" xdotool-key-names...
check() {
  local what=$1 want=$2
  shift 2
  local before got
  before=$(count)
  xdotool key --delay 15 "$@" "$MARK"
  if ! wait_until 3 marked_since "$before"; then
    fail "$what: no marker came back (got '$(tail -n +2 "$OUT" | tail -n +$((before + 1)) | tr '\n' ' ')')"
    return
  fi
  got=$(tail -n +2 "$OUT" | tail -n +$((before + 1)) | head -n -1 | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" = "$want" ]; then
    log "ok   $what: $got"
  else
    fail "$what: got '$got', want '$want'"
  fi
}

# --- input method off: characters from the keys and a US layout ----------
start_probe
grep -q '^ready ime=2$' "$OUT" || fail "the input method is not off: $(head -n 1 "$OUT")"
check "a" "97" a
check "shift+a" "65" shift+a
check "caps lock, a" "65" Caps_Lock a
check "caps lock, shift+a" "97" shift+a
check "caps lock off, a" "97" Caps_Lock a
check "1" "49" 1
check "shift+1 is !, not 1" "33" shift+1
check "shifted number row" "33 64 35 36 37 94 38 42 40 41" \
  shift+1 shift+2 shift+3 shift+4 shift+5 shift+6 shift+7 shift+8 shift+9 shift+0
check "marks" "45 61 91 93 92 59 39 44 46 47 96" \
  minus equal bracketleft bracketright backslash semicolon apostrophe comma period slash grave
check "shifted marks" "95 43 123 125 124 58 34 60 62 63 126" \
  shift+minus shift+equal shift+bracketleft shift+bracketright shift+backslash \
  shift+semicolon shift+apostrophe shift+comma shift+period shift+slash shift+grave
check "space" "32" space
check "Return" "13" Return
check "keypad Enter" "13" KP_Enter
check "Escape" "27" Escape
check "BackSpace" "8" BackSpace
check "Tab" "9" Tab
check "ctrl+a, ctrl+z" "1 26" ctrl+a ctrl+z
check "ctrl+d reads as 127" "127" ctrl+d
check "Delete reads as 127" "127" Delete
check "Home" "11" Home
check "shift+Home" "12" shift+Home
check "End" "21" End
check "Prior (Page Up)" "19" Prior
check "Next (Page Down)" "20" Next
check "Insert" "18" Insert
check "arrows right left up down" "28 29 30 31" Right Left Up Down
check "F1-F12 type nothing" "" F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12
check "Shift and Ctrl alone type nothing" "" Shift_L Control_L Shift_R Control_R
check "keypad, Num Lock off: Home, End, Clear" "11 21 12" KP_Home KP_End KP_Begin
# To type a keypad digit xdotool presses Num Lock itself, every time (so a
# second digit would find it off again): one digit, from Num Lock off.
check "keypad, Num Lock on: a digit" "49" KP_1

stop_probe

# --- input method on: text arrives as text input, as Shift-JIS bytes -------
start_probe ime-on
grep -q '^ready ime=1$' "$OUT" || fail "the input method is not on: $(head -n 1 "$OUT")"
check "text a, A, space, 1, !" "97 65 32 49 33" a shift+a space 1 shift+1
check "control keys still come" "13 27 8 9 1" Return Escape BackSpace Tab ctrl+a
check "named keys still come" "11 12 28" Home shift+Home Right
# The two characters are put on spare keys of the server's keyboard map
# first: xdotool would map each onto a spare key only while it types it,
# and on a loaded machine the program may read the key after the mapping
# has gone. ア is 0x83 0x41 in Shift-JIS, half-width ｱ the one byte 0xB1.
"$TOOLS/keymapset" U30A2 UFF71 >/dev/null || fail "cannot put ア and ｱ on the keyboard"
check "text ア, ｱ" "131 65 177" U30A2 UFF71
stop_probe

finish
