#!/usr/bin/env bash
# On a screen of 30-bit colour (depth 30) the program cannot draw: it says
# so plainly (the depth, and what to do), on stderr and in its box, and the
# box ends on a close with exit code 1.
# Usage: test_depth30.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
start_xvfb 1024 768 91 30
[ "$(xdpyinfo | sed -n 's/^ *depth of root window: *\([0-9]*\) planes/\1/p')" = 30 ] || die "Xvfb did not start at depth 30"

start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
said() { grep -q 'the screen has 30-bit colour (depth 30), which this program cannot draw on' "$WT_TMP/game.err"; }
if wait_until 15 said; then
  log "ok   depth 30: $(head -n 3 "$WT_TMP/game.err" | tr '\n' ' ' | cut -c1-200)"
  grep -q 'at depth 24' "$WT_TMP/game.err" || fail "the message does not say what to do: $(cat "$WT_TMP/game.err")"
else
  fail "depth 30: stderr says '$(cat "$WT_TMP/game.err")'"
fi
box_up() { box=$(xwininfo -root -tree | grep -F "\"$WT_PROGRAM_NAME.EXE\"" | grep -o '0x[0-9a-f]*' | head -n 1); [ -n "$box" ]; }
if wait_until 15 box_up; then
  log "ok   the box is shown"
  "$TOOLS/xclose" "$box" || fail "xclose failed"
else
  fail "no box"
  kill "$GAME"
fi
wait_exit "$GAME" 10
[ "$WT_RC" = 1 ] || fail "exit code $WT_RC, want 1"

finish
