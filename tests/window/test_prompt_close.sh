#!/usr/bin/env bash
# A close is not lost behind a flood of keys: neither behind 40,000 that
# piled up while the program was stopped, nor behind a flood still arriving.
# (How soon each screen's close or SIGTERM ends the program is test_quick_end's.)
# Usage: test_prompt_close.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
# The sanitizers' leak check runs at exit, after the program has ended.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"

start_xvfb

start_game() {
  start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  W=$(window_of_pid "$GAME" 10) || die "no window: $(cat "$WT_TMP/game.err")"
  xdotool windowfocus --sync "$W" || die "cannot focus the window"
  title_shown || die "the title screen never appeared"
}

# Stopped, flooded with keys, asked to close, continued: the close is taken.
start_game
kill -STOP "$GAME"
"$TOOLS/xflood" "$W" 40000 || die "xflood failed"
"$TOOLS/endtimer" "$GAME" "$W" close 10000 >"$WT_TMP/flood.txt" 2>"$WT_TMP/flood.err" &
timer=$!
close_sent() { grep -q '^sent$' "$WT_TMP/flood.err"; }
wait_until 10 close_sent || die "endtimer never sent the close: $(cat "$WT_TMP/flood.err")"
kill -CONT "$GAME"
wait "$timer"
wait_exit "$GAME" 10
ended_within "close behind 40000 keys" 5000 "$(cat "$WT_TMP/flood.txt")"

# A flood that goes on arriving while the program takes the first of it
# apart: what comes later is read by whatever reads next.
for round in 1 2 3; do
  start_game
  kill -STOP "$GAME"
  "$TOOLS/xflood" "$W" 20000 || die "xflood failed"
  kill -CONT "$GAME"
  sleep 0.02
  "$TOOLS/xflood" "$W" 60000 || die "xflood failed"
  "$TOOLS/endtimer" "$GAME" "$W" close 10000 >"$WT_TMP/flood.txt" 2>"$WT_TMP/flood.err"
  wait_exit "$GAME" 10
  ended_within "close behind 20000 + 60000 keys (round $round)" 5000 "$(cat "$WT_TMP/flood.txt")"
done

finish
