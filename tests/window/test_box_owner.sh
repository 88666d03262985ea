#!/usr/bin/env bash
# A box the game shows over its window (an error in the game's own code) is
# a dialog of its own, always on top, owned by the game's window, captioned
# as asked; it is sized and centred on the monitor the window is on (not
# the whole X screen), drawn pixel for pixel as the reference rendering,
# enlarged by whole pixels at the desktop's scale; an end signal ends the
# program with exit code 1, and a close ends the box. A box ends when the X
# server goes away.
# Usage: test_box_owner.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

TOOLS=${2:?build/tests dir}
unset GDK_SCALE XENVIRONMENT
TEXT='ゲームの中のエラー [12行]:エラー[5]'
CAPTION='owned box'

# A screen of 1600 x 1200 whose monitor is 1024 x 768 at its corner.
start_xvfb 1600 1200
"$TOOLS/xmonitor" 1024 768 || die "cannot set the monitor to 1024 x 768"

# owned_box SCALE: starts boxowner at that desktop scale; sets OWNER, GAME_W
# (its window) and BOX (the box's window).
owned_box() {
  local end w
  start_program OWNER "$WT_TMP/owner.out" "$WT_TMP/owner.err" env GDK_SCALE="$1" "$TOOLS/boxowner" "$CAPTION" "$TEXT"
  GAME_W="" BOX=""
  end=$(($(now_ms) + 20000))
  while [ "$(now_ms)" -lt "$end" ] && { [ -z "$GAME_W" ] || [ -z "$BOX" ]; }; do
    GAME_W=$(xdotool search --onlyvisible --name '^boxowner$' 2>/dev/null | head -n 1)
    BOX=$(xdotool search --onlyvisible --name "^$CAPTION\$" 2>/dev/null | head -n 1)
    kill -0 "$OWNER" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$GAME_W" ] && [ -n "$BOX" ] || { fail "scale $1: window '$GAME_W', box '$BOX': $(cat "$WT_TMP/owner.err")"; return 1; }
}

for k in 1 2; do
  owned_box "$k" || continue
  if [ "$(caption_of "$BOX")" = "$CAPTION" ]; then log "ok   ${k}x: captioned as asked"; else fail "${k}x: caption '$(caption_of "$BOX")'"; fi
  owner=$(xprop -id "$BOX" WM_TRANSIENT_FOR | grep -o '0x[0-9a-f]*')
  if [ -n "$owner" ] && [ $((owner)) = $((GAME_W)) ]; then log "ok   ${k}x: owned by the game's window"; else fail "${k}x: WM_TRANSIENT_FOR '$owner', the window is $GAME_W"; fi
  xprop -id "$BOX" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' && log "ok   ${k}x: a dialog" || fail "${k}x: not a dialog: $(xprop -id "$BOX" _NET_WM_WINDOW_TYPE)"
  xprop -id "$BOX" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE' && log "ok   ${k}x: always on top" || fail "${k}x: not on top: $(xprop -id "$BOX" _NET_WM_STATE)"
  xprop -id "$BOX" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW || fail "${k}x: the box takes no close"

  # Laid out for the monitor the window is on, not for the whole screen.
  check_box "$BOX" "${k}x" "$TEXT" 1024 768 "$k"

  if [ "$k" = 1 ]; then
    kill -TERM "$OWNER"
    wait_exit "$OWNER" 10
    [ "$WT_RC" = 1 ] && log "ok   SIGTERM ends the program with exit code 1" || fail "after SIGTERM: exit $WT_RC, want 1"
  else
    "$TOOLS/xclose" "$BOX" || fail "xclose failed"
    wait_exit "$OWNER" 10
    [ "$WT_RC" = 0 ] && log "ok   a close ends the box" || fail "after a close: exit $WT_RC: $(cat "$WT_TMP/owner.err")"
  fi
done

# The X server going away while a box shows ends the box, quietly: nothing
# waits for a server that is gone.
start_program SHOW "$WT_TMP/show.out" "$WT_TMP/show.err" "$TOOLS/boxshow" "$CAPTION" "$TEXT"
if window_of_pid "$SHOW" 20 >/dev/null; then
  kill "$WT_XVFB_PID"
  wait "$WT_XVFB_PID" 2>/dev/null
  WT_XVFB_PID=""
  wait_exit "$SHOW" 10
  if [ "$WT_RC" = 0 ]; then log "ok   the server gone, the box ends"; else fail "the server gone, boxshow: exit $WT_RC: $(cat "$WT_TMP/show.err")"; fi
else
  fail "boxshow: no box: $(cat "$WT_TMP/show.err")"
fi

finish
