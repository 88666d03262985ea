#!/usr/bin/env bash
# Started with stderr (and stdin, and stdout) closed, the game gives none of
# those numbers to the X connection: they are open on /dev/null, so the
# first line meant for stderr (here the missing sound device's, at the
# first beam) goes nowhere instead of into the X stream. The game plays
# through a miss and ends with exit code 0 on a close.
# Usage: test_closed_stderr.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
start_xvfb

# closed_run WHAT FDS: starts the game with the descriptors FDS closed and
# no sound device, so that the first beep writes to stderr.
closed_run() {
  local what=$1 fds=$2 fd target shot="$WT_TMP/shot" closes=""
  for fd in $fds; do closes+=" $fd>&-"; done
  start_program GAME "$WT_TMP/$what.out" "$WT_TMP/$what.err" \
    env ALSA_CONFIG_PATH="$WT_NO_SOUND" bash -c "eval 'exec \"\$0\"$closes'" "$BIN"
  local W
  W=$(window_of_pid "$GAME" 15) || { fail "$what: no window"; return; }
  for fd in $fds; do
    target=$(readlink "/proc/$GAME/fd/$fd")
    if [ "$target" = /dev/null ]; then log "ok   $what: descriptor $fd is /dev/null"; else fail "$what: descriptor $fd is '$target'"; fi
  done
  xdotool windowfocus --sync "$W" || { fail "$what: cannot focus the window"; return; }
  wait_until 15 title_drawn "$W" "$shot" || { fail "$what: the title screen never appeared"; return; }
  xdotool key 1
  # A UFO: its blue window somewhere above the rockets (stars are never blue).
  ufo_seen() { window_shot "$W" "$shot" && [ "$(count_px "$shot.ppm" "0 36 640 290 0 0 255")" -ge 20 ]; }
  wait_until 20 ufo_seen || { fail "$what: no UFO came"; return; }
  # Q is on no key of mode 1's row: a beam, its beep, and a miss.
  xdotool key q
  sleep 1
  if kill -0 "$GAME" 2>/dev/null; then log "ok   $what: the game plays on after the miss"; else fail "$what: the game ended at the miss"; fi
  "$TOOLS/xclose" "$W" || fail "$what: xclose failed"
  wait_exit "$GAME" 10
  [ "$WT_RC" = 0 ] || fail "$what: exit code $WT_RC after the close, want 0"
}

closed_run "stderr closed" "2"
closed_run "all three closed" "0 1 2"

finish
