#!/usr/bin/env bash
# No mix of keys delays a close: a backlog of 40,000 taps of any key, the
# modifiers and Caps Lock included, queued while the program was stopped,
# then a close: the program ends with exit code 0 within 5 s of being
# continued. And with taps still arriving at 5,000 keys a second after such
# a backlog, a close is taken within 100 ms.
# Usage: test_modifier_flood.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
# The sanitizers' leak check runs at exit, after the program has ended.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
start_xvfb

start_game() {
  start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  W=$(window_of_pid "$GAME" 10) || die "no window: $(cat "$WT_TMP/game.err")"
  title_shown || die "the title screen never appeared"
}

# A backlog while stopped, then a close, then SIGCONT.
for keys in Shift_L Control_L Caps_Lock Shift_L,Control_R,Caps_Lock,q; do
  start_game
  kill -STOP "$GAME"
  "$TOOLS/xflood" "$W" 40000 "$keys" || die "xflood failed"
  "$TOOLS/endtimer" "$GAME" "$W" close 10000 >"$WT_TMP/flood.txt" 2>"$WT_TMP/flood.err" &
  timer=$!
  close_sent() { grep -q '^sent$' "$WT_TMP/flood.err"; }
  wait_until 10 close_sent || die "endtimer never sent the close: $(cat "$WT_TMP/flood.err")"
  kill -CONT "$GAME"
  wait "$timer"
  wait_exit "$GAME" 10
  ended_within "close behind 40000 taps of $keys" 5000 "$(cat "$WT_TMP/flood.txt")"
done

# Taps arriving at 5,000 a second: two seconds of them piled up while the
# program was stopped, then more and more while it takes them, for as long
# as the close may take.
for keys in Shift_L Caps_Lock Shift_L,q; do
  start_game
  kill -STOP "$GAME"
  "$TOOLS/xflood" "$W" 100000 "$keys" 5000 2>/dev/null &
  flood=$!
  sleep 2
  kill -CONT "$GAME"
  sleep 1
  kill -0 "$flood" 2>/dev/null || fail "$keys: the flood ended early"
  out=$("$TOOLS/endtimer" "$GAME" "$W" close 5000)
  wait_exit "$GAME" 5
  ended_within "close during a flood of $keys at 5000 a second" 100 "$out"
  kill "$flood" 2>/dev/null
  wait "$flood" 2>/dev/null
done

finish
