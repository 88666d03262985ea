#!/usr/bin/env bash
# A window made smaller than its full size shows scroll bars and scrolls the
# picture in whole text cells (wheel, a click on the track, dragging the
# thumb); at full size the bars are gone, and it cannot be made larger.
# Usage: test_scroll_bars.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}

start_xvfb
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
W=$(window_of_pid "$GAME" 10) || die "no window: $(cat "$WT_TMP/game.err")"
FULL="$WT_TMP/full"
# Its last line is drawn last: the shot that shows it shows the whole picture.
wait_until 15 title_drawn "$W" "$FULL" || die "the title screen never appeared"

size_is() { read -r _ _ w h <<<"$(geometry_of "$W")"; [ "$w $h" = "$1 $2" ]; }

# shows_view SHOT "x y w h" FULLX FULLY: a new shot of the window whose
# rectangle shows the full picture's pixels from (FULLX, FULLY) on; DIFFER
# is how many do not.
shows_view() {
  local shot=$1 x y w h
  read -r x y w h <<<"$2"
  window_shot "$W" "$shot" || return 1
  convert "$shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$WT_TMP/a.png"
  convert "$FULL.png" -crop "${w}x${h}+$3+$4" +repage "$WT_TMP/b.png"
  DIFFER=$(compare -metric AE "$WT_TMP/a.png" "$WT_TMP/b.png" null: 2>&1)
  [ "$DIFFER" = 0 ]
}
# same_as "what" SHOT "x y w h" FULLX FULLY: the window comes to show that
# view (the program redraws when it gets to the request).
same_as() {
  if wait_until 5 shows_view "$2" "$3" "$4" "$5"; then log "ok   $1"; else fail "$1: $DIFFER pixels differ"; fi
}

# bar_pixels SHOT "x y w h": pixels of the bar's two greys in the rectangle.
bar_pixels() {
  local a b
  a=$(count_px "$1.ppm" "$2 200 200 200")
  b=$(count_px "$1.ppm" "$2 120 120 120")
  echo $((a + b))
}

# --- smaller: bars on the right and at the bottom, view at the top left ----
xdotool windowsize "$W" 400 300
wait_until 5 size_is 400 300 || die "the window did not shrink: $(geometry_of "$W")"
S="$WT_TMP/small"
bars_shown() {
  window_shot "$W" "$S" || return 1
  VBAR=$(bar_pixels "$S" "388 0 12 288")
  HBAR=$(bar_pixels "$S" "0 288 388 12")
  [ "$VBAR" -eq $((12 * 288)) ] && [ "$HBAR" -eq $((388 * 12)) ]
}
if ! wait_until 5 bars_shown; then
  [ "$VBAR" -eq $((12 * 288)) ] || fail "vertical bar: $VBAR bar pixels in x 388-399, want $((12 * 288))"
  [ "$HBAR" -eq $((388 * 12)) ] || fail "horizontal bar: $HBAR bar pixels in y 288-299, want $((388 * 12))"
fi
same_as "shrunk window shows the picture's top left" "$S" "0 0 388 288" 0 0

# --- the wheel scrolls down three rows of cells (54 pixels) ----------------
xdotool mousemove --window "$W" 100 100 click 5
same_as "wheel down: view 3 cells lower" "$S" "0 0 388 288" 0 54

# --- a click on the track right of the thumb: a page across ----------------
# The view is 388 pixels wide: a page of 48 cells (384), limited to the last
# offset that shows the right edge, 256.
xdotool mousemove --window "$W" 380 294 click 1
same_as "track click: view at the right edge" "$S" "0 0 384 288" 256 54
n=$(count_px "$S.ppm" "384 0 4 288 0 0 0")
[ "$n" -eq $((4 * 288)) ] || fail "beyond the picture's right edge: $n black pixels, want $((4 * 288))"

# --- dragging the vertical thumb to the top --------------------------------
xdotool mousemove --window "$W" 394 100 mousedown 1 mousemove --window "$W" 394 2 mouseup 1
same_as "thumb dragged to the top" "$S" "0 0 384 288" 256 0

# --- less than one cell smaller: no bars, no scrolling ---------------------
xdotool windowsize "$W" 636 430
wait_until 5 size_is 636 430 || fail "the window did not take 636 x 430: $(geometry_of "$W")"
same_as "636 x 430: no bars, view at 0,0" "$S" "0 0 636 430" 0 0

# --- full size again, and never larger -------------------------------------
# Without a window manager the X server takes the larger size at once (by
# the time xdotool returns); the program then sets it back to its full size.
xdotool windowsize "$W" 800 600
wait_until 5 size_is 640 432 || fail "the window grew beyond its full size: $(geometry_of "$W")"
same_as "full size: the whole picture, no bars" "$S" "0 0 640 432" 0 0

"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$GAME" 5
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the close request, want 0"

finish
