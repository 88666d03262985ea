#!/usr/bin/env bash
# A fault nothing caught, under wine, planted in a test program on the same
# Windows host (faultprobe.exe: the game itself has no way to be made to
# crash): the crashed copy ends at once with the exception's code (an
# access violation, 0xC0000005, whose low byte 5 is what Linux sees), its
# report on stderr names the line; a fresh process shows the report in a
# system-modal box captioned with the window's title, and Return dismisses
# it. No debugger dialog, nothing left running.
source "$(dirname "$0")/lib.sh"

PROBE="$WIN_TOOLS/faultprobe.exe"
SOURCE="$(dirname "$0")/tools/faultprobe.cpp"
LINE=$(grep -n "the fault's line" "$SOURCE" | cut -d: -f1)
[ -n "$LINE" ] || die "no fault line in $SOURCE"

start_desktop
start_wine PROBE_PID "$WT_TMP/probe.out" "$WT_TMP/probe.err" "$PROBE"
W=$(window_named 'faultprobe caption' 20) || die "no window: $(cat "$WT_TMP/probe.err")"
focus "$W" || die "cannot focus the window"
xdotool key x
wait_exit "$PROBE_PID" 10
[ "$WT_RC" = 5 ] && log "ok   the crashed copy ended with the access violation's code (low byte 5)" ||
  fail "the crashed copy: exit status $WT_RC, want 5 (0xC0000005)"
want="続行不可能なエラーが発生しました タイプセイバー [${LINE}行]"
if tr -d '\r' <"$WT_TMP/probe.err" | grep -qxF "$want"; then log "ok   stderr: $want"
else fail "stderr does not hold \"$want\": $(cat "$WT_TMP/probe.err")"; fi

BOX=$(window_named 'faultprobe caption' 20) || fail "no box from a fresh process"
if [ -n "$BOX" ]; then
  # The crashed copy is gone (its X ids may be handed out again): whatever
  # shows now comes from a fresh process, and must be the box, not a window.
  read -r _ _ bw bh < <(geometry_of "$BOX")
  [ "$bw x $bh" != "640 x 432" ] || fail "a 640 x 432 window, not a box"
  log "ok   the box, captioned \"$(caption_of "$BOX")\""
  window_shot "$BOX" "$WT_TMP/box" && cp "$WT_TMP/box.png" "$SHOTS/fault_box.png"
  focus "$BOX"
  xdotool key Return
  box_gone() { ! xdotool search --onlyvisible --name 'faultprobe caption' >/dev/null 2>&1; }
  wait_until 10 box_gone && log "ok   Return dismissed the box" || fail "the box is still there after Return"
fi
# Nothing of the program is left: wine's own services end at once.
timeout 10 wineserver -w && log "ok   nothing left running" || fail "processes of the prefix still running"
finish
