#!/usr/bin/env bash
# A change of the screen (a new resolution, a projector: RandR's monitor
# changes) fits the window again by the rule of the start-up: at scale 2 on
# 1600 x 1200 the client area is 1280 x 864; the monitor set to 1024 x 768,
# 2x no longer fits and the window becomes 640 x 432, on the monitor; set
# back to 1600 x 1200, it is 2x again.
# Usage: test_screen_change.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
unset GDK_SCALE XENVIRONMENT

start_xvfb 1600 1200 171
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" env GDK_SCALE=2 "$BIN"
W=$(window_of_pid "$GAME" 20) || die "no window: $(cat "$WT_TMP/game.err")"
GOT=""
# fitted W H SCREEN_W SCREEN_H: the client area is W x H, wholly on the monitor.
fitted() {
  local x y w h
  GOT=$(geometry_of "$W")
  read -r x y w h <<<"$GOT"
  [ "$w $h" = "$1 $2" ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$3" ] && [ $((y + h)) -le "$4" ]
}
if wait_until 20 fitted 1280 864 1600 1200; then log "ok   2x on 1600 x 1200: $GOT"
else fail "at start: $GOT (x y w h), want 1280 x 864"; fi
# Moved to the bottom right, where the smaller monitor does not reach.
xdotool windowmove "$W" 500 500
moved() { read -r x _ < <(geometry_of "$W") && [ "$x" = 500 ]; }
wait_until 10 moved || fail "the window did not move: $(geometry_of "$W")"

"$TOOLS/xmonitor" 1024 768 || die "cannot set the monitor to 1024 x 768"
if wait_until 10 fitted 640 432 1024 768; then log "ok   the monitor at 1024 x 768: 1x, on it: $GOT"
else fail "the monitor at 1024 x 768: $GOT (x y w h), want 640 x 432 within 1024 x 768"; fi

"$TOOLS/xmonitor" 1600 1200 || die "cannot set the monitor back to 1600 x 1200"
if wait_until 10 fitted 1280 864 1600 1200; then log "ok   back at 1600 x 1200: 2x again: $GOT"
else fail "back at 1600 x 1200: $GOT (x y w h), want 1280 x 864"; fi

"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$GAME" 10
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the close, want 0: $(tail -5 "$WT_TMP/game.err")"
finish
