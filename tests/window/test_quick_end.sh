#!/usr/bin/env bash
# Every end is quick, a beep or no beep, the game's pauses included: a close
# at the title screen, a close or SIGTERM during the countdown (one-second
# pauses) and in play just after a beam's beep, a close during the game-over
# flashing (150 ms pauses) and its large text (a two-second pause), and the
# process is gone within 20 ms with exit code 0. The sound device opened for
# a beep is left for the process's end to close, not closed first.
# Usage: test_quick_end.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
DEADLINE_MS=20
if [ -n "${ASAN_OPTIONS:-}" ]; then
  # The sanitizers' leak check runs at the end, and takes its own time.
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
  # The kernel takes most of an end: the freeing of the process's memory.
  # Under the sanitizers that is half as much again and their shadow's page
  # tables beside it (34 MB and 1.4 MB against 20 MB and 0.1 MB), 7-13 ms
  # on two idle cores here where the game's own build takes 3-8 ms. Twice
  # the time still tells an end that waits (on the X server, the sound
  # device, a drain) from one that does not.
  DEADLINE_MS=40
fi
start_xvfb


# to_screen SCREEN: a fresh game brought to SCREEN; false if it never came.
to_screen() {
  start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  W=$(window_of_pid "$GAME" 10) || return 1
  xdotool windowfocus --sync "$W" || return 1
  title_shown || return 1
  case "$1" in
    title) return 0 ;;
    countdown) xdotool key 1 && countdown_up ;;
    # Q is on no key of mode 1's row: a beam, its beep, a miss.
    "play after a beep") xdotool key 1 && ufo_shown && xdotool key q && sleep 0.2 ;;
    flashing) xdotool key 1 && ufo_shown && xdotool key q q q q q && flash_shown ;;
    "game-over text") xdotool key 1 && ufo_shown && xdotool key q q q q q && large_text_shown ;;
  esac
}

# (screen, way of ending): each a fresh game.
ENDS=(
  "title:close"
  "countdown:close"
  "countdown:term"
  "play after a beep:close"
  "play after a beep:term"
  "flashing:close"
  "game-over text:close"
)
for end in "${ENDS[@]}"; do
  screen=${end%:*} how=${end##*:}
  to_screen "$screen" || { fail "$screen: never reached: $(cat "$WT_TMP/game.err")"; kill "$GAME" 2>/dev/null; continue; }
  out=$("$TOOLS/endtimer" "$GAME" "$W" "$how" 5000)
  wait_exit "$GAME" 5
  ended_within "$how at $screen" "$DEADLINE_MS" "$out"
done

finish
