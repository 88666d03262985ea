#!/usr/bin/env bash
# The window's size and place under wine, at the display scales 1 (96 dpi)
# and 2 (192 dpi): a client area of exactly 640k x 432k, the window centred
# by the game's own MoveWindowTo arithmetic (the half rounded to even, in
# picture pixels), and the title screen drawn k x k pixels a pixel, nearest
# neighbour, equal to the headless frame enlarged.
source "$(dirname "$0")/lib.sh"

# The display scale is the prefix's LogPixels; put back at the end.
trap 'set_dpi 96; win_cleanup' EXIT
reference_title "$WT_TMP/expected" || die "no reference title from $REFERENCE"

# check_scale K DPI SCREEN_W SCREEN_H
check_scale() {
  local k=$1 dpi=$2 sw=$3 sh=$4 fw fh x y w h ow oh ex ey
  wineserver -k 2>/dev/null
  start_desktop "$sw" "$sh"
  set_dpi "$dpi" || { fail "cannot set $dpi dpi"; return; }
  read -r fw fh < <(wine "$WIN_TOOLS/winmetrics.exe" "$dpi" | tr -d '\r')
  [ -n "$fh" ] || { fail "winmetrics gave nothing"; return; }
  start_wine GAME "$WT_TMP/game$k.out" "$WT_TMP/game$k.err" "$GAME_EXE"
  W=$(game_window) || { fail "scale $k: no window: $(cat "$WT_TMP/game$k.err")"; return; }
  # The game's arithmetic: outer size and screen in picture pixels.
  ow=$(((640 * k + fw + k / 2) / k))
  oh=$(((432 * k + fh + k / 2) / k))
  ex=$(($(centre $((sw / k)) "$ow") * k + fw / 2))
  ey=$(($(centre $((sh / k)) "$oh") * k + fh - fw / 2))
  placed() { read -r x y w h < <(geometry_of "$W") && [ "$x $y $w $h" = "$ex $ey $((640 * k)) $((432 * k))" ]; }
  if wait_until 10 placed; then log "ok   scale $k: client area ${w}x$h at ($x, $y)"
  else fail "scale $k: client area ${w}x$h at ($x, $y), want $((640 * k))x$((432 * k)) at ($ex, $ey)"; fi

  convert "$WT_TMP/expected.png" -sample "$((k * 100))%" "$WT_TMP/expected$k.png"
  DIFFER=unknown
  crisp() {
    window_shot "$W" "$WT_TMP/shot$k" || return 1
    DIFFER=$(differing_pixels "$WT_TMP/shot$k.png" "$WT_TMP/expected$k.png")
    [ "$DIFFER" = 0 ]
  }
  if wait_until 20 crisp; then log "ok   scale $k: the title screen, each pixel a $k x $k square"
  else
    cp "$WT_TMP/shot$k.png" "$SHOTS/scale${k}_differs.png"
    fail "scale $k: $DIFFER pixels differ from the headless title enlarged $k times (see $SHOTS)"
  fi
  wmctrl -i -c "$W"
  wait_exit "$GAME" 10
  [ "$WT_RC" = 0 ] || fail "scale $k: exit code $WT_RC after the close, want 0"
}

check_scale 1 96 1024 768
check_scale 2 192 1600 1200
finish
