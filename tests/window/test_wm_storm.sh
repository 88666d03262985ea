#!/usr/bin/env bash
# Under a window manager (openbox), a storm of unmaps and maps of the game's
# window (xdotool windowunmap / windowmap, 1,000 pairs) makes the program's requests
# about the window meet a window that is gone from the screen: the X errors
# that come of it are logged and the game plays on, to end with exit code 0
# on a close. A server that goes away still ends the program.
# Usage: test_wm_storm.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
command -v openbox >/dev/null || die "openbox is not installed (scripts/setup.sh installs it)"
PAIRS=1000

start_xvfb
# openbox with a configuration of its own: nothing from this machine's.
mkdir -p "$WT_TMP/home/.config"
HOME="$WT_TMP/home" openbox --sm-disable >"$WT_TMP/openbox.log" 2>&1 &
WM=$!
WT_PIDS+=("$WM")
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 10 wm_up || die "openbox did not start: $(cat "$WT_TMP/openbox.log")"

start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
W=$(window_of_pid "$GAME" 15) || die "no window: $(cat "$WT_TMP/game.err")"
title_shown || die "the title screen never appeared"

# The storm: one xdotool a request, so that the game takes the window
# manager's reparenting and configuring between them, as it would a user's.
for i in $(seq 1 "$PAIRS"); do
  xdotool windowunmap "$W" 2>/dev/null
  xdotool windowmap "$W" 2>/dev/null
  [ $((i % 50)) = 0 ] && ! kill -0 "$GAME" 2>/dev/null && break
done
if kill -0 "$GAME" 2>/dev/null; then
  log "ok   the game outlived $PAIRS unmap/map pairs"
else
  wait "$GAME"
  fail "the game ended with exit code $? during the storm: $(tail -n 5 "$WT_TMP/game.err")"
fi
log "X errors logged: $(grep -c 'X error ignored' "$WT_TMP/game.err")"

# Still playing: mapped again, it shows the title screen and takes keys.
xdotool windowmap --sync "$W" 2>/dev/null
if title_shown; then log "ok   the title screen is back after the storm"; else fail "the title screen is not shown after the storm"; fi
"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$GAME" 10
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the close, want 0: $(tail -n 5 "$WT_TMP/game.err")"

# The server gone: an I/O error, which ends the program (it has no window left).
start_program GAME "$WT_TMP/game2.out" "$WT_TMP/game2.err" "$BIN"
W=$(window_of_pid "$GAME" 15) || die "no window: $(cat "$WT_TMP/game2.err")"
title_shown || die "the title screen never appeared"
kill "$WT_XVFB_PID"
wait "$WT_XVFB_PID" 2>/dev/null
WT_XVFB_PID=""
wait_exit "$GAME" 10
if [ "$WT_RC" != timeout ] && [ "$WT_RC" != 0 ]; then
  log "ok   with the server gone the program ended ($WT_RC)"
else
  fail "with the server gone: $WT_RC"
fi

finish
