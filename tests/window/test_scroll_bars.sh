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
title_drawn() {
  window_shot "$W" "$FULL" && [ "$(count_px "$FULL.ppm" "176 306 200 18 0 255 255")" -gt 150 ]
}
wait_until 15 title_drawn || die "the title screen never appeared"
sleep 0.3
window_shot "$W" "$FULL"

size_is() { read -r _ _ w h <<<"$(geometry_of "$W")"; [ "$w $h" = "$1 $2" ]; }

# same_as "what" SHOT "x y w h" FULLX FULLY: the rectangle of the shot shows
# the full picture's pixels from (FULLX, FULLY) on.
same_as() {
  local what=$1 shot=$2 x y w h n
  read -r x y w h <<<"$3"
  convert "$shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$WT_TMP/a.png"
  convert "$FULL.png" -crop "${w}x${h}+$4+$5" +repage "$WT_TMP/b.png"
  n=$(compare -metric AE "$WT_TMP/a.png" "$WT_TMP/b.png" null: 2>&1)
  if [ "$n" = 0 ]; then log "ok   $what"; else fail "$what: $n pixels differ"; fi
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
shot_small() { sleep 0.3; window_shot "$W" "$S"; }
shot_small
n=$(bar_pixels "$S" "388 0 12 288")
[ "$n" -eq $((12 * 288)) ] || fail "vertical bar: $n bar pixels in x 388-399, want $((12 * 288))"
n=$(bar_pixels "$S" "0 288 388 12")
[ "$n" -eq $((388 * 12)) ] || fail "horizontal bar: $n bar pixels in y 288-299, want $((388 * 12))"
same_as "shrunk window shows the picture's top left" "$S" "0 0 388 288" 0 0

# --- the wheel scrolls down three rows of cells (54 pixels) ----------------
xdotool mousemove --window "$W" 100 100 click 5
shot_small
same_as "wheel down: view 3 cells lower" "$S" "0 0 388 288" 0 54

# --- a click on the track right of the thumb: a page across ----------------
# The view is 388 pixels wide: a page of 48 cells (384), limited to the last
# offset that shows the right edge, 256.
xdotool mousemove --window "$W" 380 294 click 1
shot_small
same_as "track click: view at the right edge" "$S" "0 0 384 288" 256 54
n=$(count_px "$S.ppm" "384 0 4 288 0 0 0")
[ "$n" -eq $((4 * 288)) ] || fail "beyond the picture's right edge: $n black pixels, want $((4 * 288))"

# --- dragging the vertical thumb to the top --------------------------------
xdotool mousemove --window "$W" 394 100 mousedown 1 mousemove --window "$W" 394 2 mouseup 1
shot_small
same_as "thumb dragged to the top" "$S" "0 0 384 288" 256 0

# --- less than one cell smaller: no bars, no scrolling ---------------------
xdotool windowsize "$W" 636 430
wait_until 5 size_is 636 430 || fail "the window did not take 636 x 430: $(geometry_of "$W")"
sleep 0.3
window_shot "$W" "$S"
same_as "636 x 430: no bars, view at 0,0" "$S" "0 0 636 430" 0 0

# --- full size again, and never larger -------------------------------------
xdotool windowsize "$W" 800 600
wait_until 5 size_is 640 432 || fail "the window grew beyond its full size: $(geometry_of "$W")"
sleep 0.3
window_shot "$W" "$S"
same_as "full size: the whole picture, no bars" "$S" "0 0 640 432" 0 0

"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$GAME" 5
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the close request, want 0"

finish
