#!/usr/bin/env bash
# Under a window manager (openbox) the window's scale counts the frame the
# manager puts around it and the work area it leaves (a panel taken off):
# on 1024 x 768 and on 4K, whatever scale the desktop asks for, the scale is
# the largest at which the window with its frame fits the work area, and the
# whole frame lies on the screen.
# Usage: test_frame_fit.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
command -v openbox >/dev/null || die "openbox is not installed (scripts/setup.sh installs it)"
unset GDK_SCALE

# start_desktop W H [PANEL]: Xvfb of that size with openbox, and a panel of
# PANEL pixels along the top when given; sets WORK (the work area: x y w h).
start_desktop() {
  start_xvfb "$1" "$2"
  mkdir -p "$WT_TMP/home/.config"
  HOME="$WT_TMP/home" openbox --sm-disable >"$WT_TMP/openbox.log" 2>&1 &
  WT_PIDS+=($!)
  wm_up() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= '; }
  wait_until 10 wm_up || die "openbox did not start: $(cat "$WT_TMP/openbox.log")"
  PANEL=${3:-}
  if [ -n "$PANEL" ]; then
    # A dock mapped while openbox is still settling in may be overlooked.
    sleep 1
    "$TOOLS/xstrut" "$PANEL" >"$WT_TMP/strut.out" 2>&1 &
    WT_PIDS+=($!)
    panel_up() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q "= 0, $PANEL,"; }
    wait_until 10 panel_up || die "the panel took nothing off the work area: $(xprop -root _NET_WORKAREA 2>&1) $(cat "$WT_TMP/strut.out")"
  fi
  WORK=$(xprop -root _NET_WORKAREA | sed -n 's/^_NET_WORKAREA(CARDINAL) = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\).*/\1 \2 \3 \4/p')
}

# check_fit NAME GDK_SCALE: the window's frame inside the work area, at the
# largest scale that allows it.
check_fit() {
  local name=$1 gdk=$2 x y w h l r t b wx wy ww wh k want
  start_program GAME "$WT_TMP/$name.out" "$WT_TMP/$name.err" env GDK_SCALE="$gdk" "$BIN"
  W=$(window_of_pid "$GAME" 15) || { fail "$name: no window: $(cat "$WT_TMP/$name.err")"; return; }
  extents() { xprop -id "$W" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; }
  wait_until 10 extents || { fail "$name: no frame extents"; kill "$GAME"; return; }
  sleep 0.5  # the game centres itself once the title screen is up
  read -r l r t b <<<"$(xprop -id "$W" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  read -r x y w h <<<"$(geometry_of "$W")"
  read -r wx wy ww wh <<<"$WORK"
  k=$((w / 640))
  want=$gdk
  while [ "$want" -gt 1 ] && { [ $((640 * want + l + r)) -gt "$ww" ] || [ $((432 * want + t + b)) -gt "$wh" ]; }; do
    want=$((want - 1))
  done
  if [ "$w x $h" = "$((640 * want)) x $((432 * want))" ]; then
    log "ok   $name: scale $k (asked $gdk), client $w x $h, frame $l $r $t $b"
  else
    fail "$name: client $w x $h (scale $k), want scale $want with a frame of $l $r $t $b in a work area $WORK"
  fi
  # The game centres its window on the screen as a whole (its own rule,
  # panels or none): the frame must lie on the screen.
  if [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le "$SCREEN_W" ] &&
    [ $((y + h + b)) -le "$SCREEN_H" ]; then
    log "ok   $name: the frame ($((x - l)),$((y - t)) $((w + l + r)) x $((h + t + b))) lies on the screen"
  else
    fail "$name: the frame ($((x - l)),$((y - t)) $((w + l + r)) x $((h + t + b))) leaves the screen $SCREEN_W x $SCREEN_H"
  fi
  "$TOOLS/xclose" "$W" || fail "$name: xclose failed"
  wait_exit "$GAME" 10
  [ "$WT_RC" = 0 ] || fail "$name: exit code $WT_RC after the close"
}

start_desktop 3840 2160
for gdk in 3 4 5 6; do check_fit "4K, GDK_SCALE $gdk" "$gdk"; done
# A panel that leaves too little height for scale 4 with its frame.
start_desktop 3840 2160 500
for gdk in 3 4 5; do check_fit "4K with a 500-pixel panel, GDK_SCALE $gdk" "$gdk"; done
start_desktop 1024 768
for gdk in 1 2; do check_fit "1024 x 768, GDK_SCALE $gdk" "$gdk"; done
start_desktop 1024 768 100
check_fit "1024 x 768 with a 100-pixel panel, GDK_SCALE 1" 1

finish
