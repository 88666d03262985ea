#!/usr/bin/env bash
# A close request or SIGTERM ends the real program at once at any moment, the
# game's pauses included: during the get-ready countdown (one-second pauses),
# the game-over flashing (150 ms pauses) and its large text (a two-second
# pause), with exit code 0. And a close behind a flood of 40,000 keys that
# piled up while the program was stopped, or behind a flood still arriving,
# is not lost.
# Usage: test_prompt_close.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
# What may pass between the request and the end of the process.
DEADLINE_MS=100
# The sanitizers' leak check runs at exit, after the program has ended.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"

start_xvfb

# sees "x y w h r g b" MIN SECONDS: at least MIN pixels of that colour there
# within SECONDS. pixwait reads the window itself about once a millisecond: a
# screenshot takes a good part of a second on a loaded machine, longer than
# one flash of the game-over screen (150 ms) shows.
sees() { "$TOOLS/pixwait" "$W" "$1" "$2" $(($3 * 1000)) >/dev/null; }
title_drawn() { sees "176 306 200 18 0 255 255" 150 15; }
countdown_shown() { sees "304 180 32 18 255 0 0" 20 10; }     # a red full-width digit at (38, 10)
flash_shown() { sees "0 0 640 432 255 255 255" 200000 10; }   # the window white
large_text_shown() { sees "140 160 336 54 255 255 0" 500 10; } # "ゲームオーバー" in yellow
ufo_shown() { sees "0 36 640 300 0 0 255" 20 15; }             # a UFO's blue dish

start_game() {
  start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  W=$(window_of_pid "$GAME" 10) || die "no window: $(cat "$WT_TMP/game.err")"
  xdotool windowfocus --sync "$W" || die "cannot focus the window"
  title_drawn || die "the title screen never appeared"
}

# ends_at_once WHAT close|term: the request now; the program must be gone
# within the deadline, with exit code 0.
ends_at_once() {
  local what=$1 how=$2 out
  out=$("$TOOLS/endtimer" "$GAME" "$W" "$how" 5000)
  wait_exit "$GAME" 5
  ended_within "$how during $what" "$DEADLINE_MS" "$out"
}

for how in close term; do
  start_game
  xdotool key 1
  countdown_shown || die "the countdown never showed"
  ends_at_once "the countdown" "$how"
done

# Five input misses once the first UFO is on its way end the game: Q is no
# letter of the home row.
for phase in flashing text; do
  start_game
  xdotool key 1
  ufo_shown || die "no UFO came"
  xdotool key q q q q q
  if [ "$phase" = flashing ]; then
    flash_shown || die "the game-over flashing never showed"
    ends_at_once "the game-over flashing" close
  else
    large_text_shown || die "the game-over text never showed"
    ends_at_once "the game-over text" close
  fi
done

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
# apart: what comes later is read by whatever reads next, SDL included.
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
