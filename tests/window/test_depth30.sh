#!/usr/bin/env bash
# On a screen of 30-bit colour (depth 30) or with a palette (depth 8) the
# program cannot draw: it says so plainly (the depth, the depths it draws on,
# and what to do), on stderr and in its box, and the box ends on a close with
# exit code 1. Depths 15 and 16, which the message names beside 24, play:
# the title screen comes, in its colours.
# Usage: test_depth30.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
# refused DEPTH: on a screen of that depth the program says so, names the
# depths it can draw on, and its box ends on a close with exit code 1.
refused() {
  local depth=$1 box
  start_xvfb 1024 768 91 "$depth"
  [ "$(xdpyinfo | sed -n 's/^ *depth of root window: *\([0-9]*\) planes/\1/p')" = "$depth" ] || die "Xvfb did not start at depth $depth"
  start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  said() { grep -q "the screen has $depth-bit colour (depth $depth), which this program cannot draw on" "$WT_TMP/game.err"; }
  if wait_until 15 said; then
    log "ok   depth $depth: $(head -n 3 "$WT_TMP/game.err" | tr '\n' ' ' | cut -c1-200)"
    grep -q 'needs a screen of depth 15, 16 or 24' "$WT_TMP/game.err" || fail "depth $depth: the message does not name the depths that work: $(cat "$WT_TMP/game.err")"
    grep -q 'at depth 24' "$WT_TMP/game.err" || fail "depth $depth: the message does not say what to do: $(cat "$WT_TMP/game.err")"
  else
    fail "depth $depth: stderr says '$(cat "$WT_TMP/game.err")'"
  fi
  box_up() {
    box=$(xwininfo -root -tree | grep -F "\"$WT_PROGRAM_NAME.EXE\"" | grep -o '0x[0-9a-f]*' | head -n 1)
    [ -n "$box" ] && xwininfo -id "$box" 2>/dev/null | grep -q IsViewable
  }
  if wait_until 15 box_up; then
    log "ok   depth $depth: the box is shown"
    "$TOOLS/xclose" "$box" || fail "xclose failed"
  else
    fail "depth $depth: no box"
    kill "$GAME"
  fi
  wait_exit "$GAME" 10
  [ "$WT_RC" = 1 ] || fail "depth $depth: exit code $WT_RC, want 1"
}
refused 30
refused 8

# plays DEPTH CYAN: the title screen is drawn at that depth; CYAN is the
# title's cyan in the visual's own channels (pixwait reads them unscaled).
plays() {
  local depth=$1 cyan=$2 w
  start_xvfb 1024 768 91 "$depth"
  start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  if w=$(window_of_pid "$GAME" 15) && "$TOOLS/pixwait" "$w" "176 306 200 18 $cyan" 150 15000 >/dev/null; then
    log "ok   depth $depth: the title screen is drawn"
  else
    fail "depth $depth: no title screen: $(cat "$WT_TMP/game.err")"
  fi
  kill "$GAME"
  wait_exit "$GAME" 10
}
plays 16 "0 63 31"
plays 15 "0 31 31"

finish
