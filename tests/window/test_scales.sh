#!/usr/bin/env bash
# The window always fits the screen: of the scale GDK_SCALE or Xft.dpi asks
# for, rounded to a whole number (halves up), the window takes the largest
# whole k up to it at which its 640k x 432k client area fits the screen, and
# 1 for any malformed value (0, negative,
# not a number, trailing garbage, inf, nan, beyond an int) - with no
# undefined behaviour on the way, which the sanitized build checks. One
# short-lived game per value on a 1024 x 768 and on a 3840 x 2160 screen;
# each must open at its size, centred, and end with 0 on a close.
# Usage: test_scales.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
unset GDK_SCALE XENVIRONMENT


TABLE="$WT_TMP/table"
: >"$TABLE"

# run_case SETTING VALUE K: SETTING is gdk or dpi; K the scale expected here.
run_case() {
  local setting=$1 value=$2 k=$3 name want got end
  name="$setting=$value@${SCREEN_W}x$SCREEN_H"
  if [ "$setting" = dpi ]; then set_xft_dpi "$value"; else set_xft_dpi ""; fi
  if [ "$setting" = gdk ]; then
    start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" env GDK_SCALE="$value" "$BIN"
  else
    start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  fi
  W=$(window_of_pid "$GAME" 20) || { fail "$name: no window: $(cat "$WT_TMP/game.err")"; return; }
  want="$((k * $(centre $((SCREEN_W / k)) 640))) $((k * $(centre $((SCREEN_H / k)) 432))) $((640 * k)) $((432 * k))"
  # Opened at the corner, then centred by the game: poll for the place.
  placed() { got=$(geometry_of "$W"); [ "$got" = "$want" ]; }
  if wait_until 20 placed; then
    log "ok   $name: k = $k, $((640 * k)) x $((432 * k)) at ${got% * *}"
  else
    fail "$name: window at $got (x y w h), want $want"
  fi
  printf '| %s | %s | %sx%s | %s x %s at (%s) |\n' "$setting" "$value" "$SCREEN_W" "$SCREEN_H" \
    "$(echo "$got" | cut -d' ' -f3)" "$(echo "$got" | cut -d' ' -f4)" "$(echo "$got" | cut -d' ' -f1-2 | tr ' ' ',')" >>"$TABLE"
  "$TOOLS/xclose" "$W" || fail "$name: xclose failed"
  wait_exit "$GAME" 10
  [ "$WT_RC" = 0 ] || fail "$name: exit code $WT_RC after the close, want 0: $(tail -5 "$WT_TMP/game.err")"
  if grep -q -E 'runtime error|Sanitizer' "$WT_TMP/game.err"; then fail "$name: $(grep -E -A3 'runtime error|Sanitizer' "$WT_TMP/game.err")"; fi
}

# setting value k-on-1024x768 k-on-3840x2160 (largest fitting there: 5)
CASES="
gdk 1 1 1
gdk 2 1 2
gdk 3 1 3
gdk 2.5 1 3
gdk 2.4 1 2
gdk 1.5 1 2
gdk 0 1 1
gdk -1 1 1
gdk abc 1 1
gdk 2x 1 1
gdk 100 1 5
gdk 767 1 5
gdk 2147483647 1 5
gdk 2147483648 1 1
gdk inf 1 1
gdk nan 1 1
dpi 192 1 2
dpi 144 1 2
dpi 143 1 1
dpi 288 1 3
dpi 0 1 1
dpi -1 1 1
dpi abc 1 1
dpi 100 1 1
dpi 767 1 5
dpi 2147483647 1 5
dpi inf 1 1
dpi nan 1 1
dpi 3e9 1 1
dpi -1e10 1 1
"

start_xvfb 1024 768 231
while read -r setting value small _; do
  [ -n "$setting" ] && run_case "$setting" "$value" "$small"
done <<<"$CASES"

start_xvfb 3840 2160 231
while read -r setting value _ big; do
  [ -n "$setting" ] && run_case "$setting" "$value" "$big"
done <<<"$CASES"

log "measured:"
cat "$TABLE"
finish
