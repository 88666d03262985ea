#!/usr/bin/env bash
# An X server of two screens: with DISPLAY naming the second (":N.1") the
# window opens there, not on the first, sized and centred for that screen,
# and plays and closes as anywhere else.
# Usage: test_second_screen.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}

# Two screens of different sizes, on the first free display from :91.
for n in $(seq 91 160); do
  [ -e "/tmp/.X$n-lock" ] && continue
  [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -screen 1 800x600x24 -nolisten tcp -noreset >"$WT_TMP/xvfb.log" 2>&1 &
  WT_XVFB_PID=$!
  up() { kill -0 "$WT_XVFB_PID" 2>/dev/null && DISPLAY=":$n.1" xdpyinfo >/dev/null 2>&1; }
  if wait_until 5 up; then break; fi
  kill "$WT_XVFB_PID" 2>/dev/null
  wait "$WT_XVFB_PID" 2>/dev/null
  WT_XVFB_PID=""
done
[ -n "$WT_XVFB_PID" ] || die "no free X display"
log "Xvfb with two screens on :$n"

on_screen() { DISPLAY=":$n.$1" xwininfo -root -tree | grep -F "\"$2\"" | grep -o '0x[0-9a-f]*' | head -n 1; }
export DISPLAY=":$n.1"
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
W=$(window_of_pid "$GAME" 15) || die "no window on screen 1: $(cat "$WT_TMP/game.err")"
title_shown || fail "the title screen never appeared on screen 1"
caption=$(caption_of "$W")
if [ -n "$(on_screen 1 "$caption")" ]; then log "ok   the window is on screen 1"; else fail "the window is not on screen 1"; fi
if [ -z "$(on_screen 0 "$caption")" ]; then log "ok   nothing on screen 0"; else fail "a window of the game is on screen 0"; fi
read -r x y w h <<<"$(geometry_of "$W")"
if [ "$w $h" = "640 432" ] && [ "$x" -ge 0 ] && [ $((x + w)) -le 800 ] && [ $((y + h)) -le 600 ]; then
  log "ok   $w x $h at $x,$y: on the 800 x 600 screen"
else
  fail "$w x $h at $x,$y: not within screen 1 (800 x 600)"
fi
"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$GAME" 10
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the close, want 0"

finish
