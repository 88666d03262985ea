#!/usr/bin/env bash
# One keyboard rule: every row of tests/keyboard_layouts.txt typed into the
# real window under each layout (setxkbmap us, fr, jp, de, dvorak, us-intl),
# read back through ReadKey by the keyprobe tool. The number row gives what
# the layout types ("&" on the French 1 key, '"' for Shift+2 on jp), a dead
# key's letter is the letter the layout made, full-width letters are ASCII.
# Then the game on a French keyboard: "&" chooses nothing, Shift+1 mode 1.
# Usage: test_layout_keys.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/layout_keys.sh"

TOOLS=${2:?build/tests dir}
PROBE="$TOOLS/keyprobe"
[ -x "$PROBE" ] || die "no keyprobe in $TOOLS"
command -v setxkbmap >/dev/null && command -v xkbcomp >/dev/null ||
  die "setxkbmap and xkbcomp are missing (x11-xkb-utils; bash scripts/setup.sh)"

start_xvfb
OUT="$WT_TMP/probe.out"
start_program PROBE_PID "$OUT" "$WT_TMP/probe.err" "$PROBE"
W=$(window_of_pid "$PROBE_PID" 10) || die "keyprobe shows no window: $(cat "$WT_TMP/probe.err")"
probe_ready() { grep -q '^ready' "$OUT"; }
wait_until 10 probe_ready || die "keyprobe never got ready: $(cat "$WT_TMP/probe.err")"
grep -q '^ready ime=2$' "$OUT" || fail "the input method is not off: $(head -n 1 "$OUT")"
xdotool windowfocus --sync "$W" || die "cannot focus the window"

check_layout_rows "$TOOLS" "$OUT"

kill -0 "$PROBE_PID" 2>/dev/null || fail "keyprobe ended early: $(cat "$WT_TMP/probe.err")"
"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$PROBE_PID" 5
[ "$WT_RC" = 0 ] || fail "keyprobe exit code $WT_RC after the close request, want 0"

# --- the game itself on a French keyboard: Shift+1 chooses mode 1 --------
GAME_BIN=$(program_link "${1:?path to typesaber}")
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_BIN"
W=$(window_of_pid "$GAME" 10) || die "no game window: $(cat "$WT_TMP/game.err")"
xdotool windowfocus --sync "$W" || die "cannot focus the game's window"
check_french_one "$W"
"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$GAME" 5
[ "$WT_RC" = 0 ] || fail "the game's exit code $WT_RC after the close request, want 0"
finish
