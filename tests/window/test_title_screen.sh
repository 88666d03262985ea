#!/usr/bin/env bash
# The title screen as it reaches the real window: the five pictures in their
# colours, the title, the menu text; then Esc ends the program with exit code
# 0 after the closing screen. Screenshots are kept in the build directory.
# Usage: test_title_screen.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
SHOTS="$TOOLS/screenshots"
mkdir -p "$SHOTS"

YELLOW="255 255 0"
CYAN="0 255 255"
LIGHT_GREY="192 192 192"
RED="255 0 0"
BLUE="0 0 255"

start_xvfb
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
W=$(window_of_pid "$GAME" 10) || die "no window: $(cat "$WT_TMP/game.err")"
xdotool windowfocus --sync "$W" || die "cannot focus the window"

# The menu's last line is printed last: once it is there, the screen is done.
SHOT="$WT_TMP/title"
# The shot that shows the last line shows the whole screen.
wait_until 15 title_drawn "$W" "$SHOT" || die "the title screen never appeared"
cp "$SHOT.png" "$SHOTS/title_screen.png"
log "screenshot: $SHOTS/title_screen.png"

# at_least WHAT MIN "x y w h r g b"
at_least() {
  local n
  n=$(count_px "$SHOT.ppm" "$3")
  if [ "$n" -ge "$2" ]; then log "ok   $1: $n pixels"; else fail "$1: $n pixels, want at least $2"; fi
}

# The pictures MakePictures drew, put back at their places (32 x 32 UFOs,
# 32 x 48 rockets).
at_least "yellow UFO body at (50,20)" 200 "50 20 32 32 $YELLOW"
at_least "its red fins" 60 "50 20 32 32 $RED"
at_least "its blue window" 20 "50 20 32 32 $BLUE"
at_least "cyan UFO body at (100,120)" 200 "100 120 32 32 $CYAN"
at_least "its red fins" 60 "100 120 32 32 $RED"
at_least "light grey UFO body at (540,180)" 200 "540 180 32 32 $LIGHT_GREY"
at_least "its red fins" 60 "540 180 32 32 $RED"
at_least "rocket at (120,360), light grey" 120 "120 360 32 48 $LIGHT_GREY"
at_least "its red outline and flame" 60 "120 360 32 48 $RED"
at_least "its yellow flame" 30 "120 360 32 48 $YELLOW"
at_least "rocket at (540,360), light grey" 120 "540 360 32 48 $LIGHT_GREY"
at_least "its red outline and flame" 60 "540 360 32 48 $RED"
# Outside the pictures nothing of their colours but stray star dots.
n=$(count_px "$SHOT.ppm" "0 300 100 130 $LIGHT_GREY")
[ "$n" -le 10 ] || fail "light grey where no picture is: $n pixels"

# The large yellow title between two red stars, and the texts.
at_least "large title, yellow" 500 "180 40 320 40 $YELLOW"
at_least "left red star" 200 "120 36 50 44 $RED"
at_least "right red star" 200 "520 36 50 44 $RED"
at_least "cyan subtitle in row 1" 300 "224 18 208 18 $CYAN"
at_least "red prompt in row 9" 300 "176 162 288 18 $RED"
at_least "cyan menu in rows 11-17" 600 "176 198 240 126 $CYAN"

# --- covered and uncovered: the window shows the same picture again -------
# keyprobe's black window opens at (0, 0) over most of the game's window.
start_program COVER "$WT_TMP/cover.out" "$WT_TMP/cover.err" "$TOOLS/keyprobe"
CW=$(window_of_pid "$COVER" 10) || fail "no covering window: $(cat "$WT_TMP/cover.err")"
# differs_from_title NAME: a new shot of the window, DIFFER pixels unlike
# the title screen's.
differs_from_title() {
  window_shot "$W" "$WT_TMP/$1" || return 1
  DIFFER=$(compare -metric AE "$WT_TMP/$1.png" "$SHOT.png" null: 2>&1)
  [ "$DIFFER" != 0 ]
}
same_as_title() { ! differs_from_title "$1"; }
if [ -n "$CW" ]; then
  wait_until 5 differs_from_title covered || fail "the covering window did not cover anything"
  "$TOOLS/xclose" "$CW"
  wait_exit "$COVER" 5
  if wait_until 5 same_as_title uncovered; then log "ok   uncovered window repainted"
  else fail "after uncovering $DIFFER pixels differ"; fi
fi
xdotool windowfocus --sync "$W" || fail "cannot focus the window again"

# --- Esc: the closing screen for about three seconds, then exit code 0 ----
# "タイプセイバーを終了しました。" in white from cell (28, 12).
t0=$(now_ms)
xdotool key Escape
if wait_until 5 closing_shown; then
  cp "$WT_TMP/closing.png" "$SHOTS/closing_screen.png"
  log "ok   the closing screen"
else
  fail "the closing screen never showed"
fi
wait_exit "$GAME" 15
elapsed=$(($(now_ms) - t0))
log "Esc: exit $WT_RC after $elapsed ms"
[ "$WT_RC" = 0 ] || fail "exit code after Esc is $WT_RC, want 0"
# The closing screen is held three seconds before the program ends.
[ "$elapsed" -ge 2900 ] || fail "the program ended $elapsed ms after Esc, before the closing screen's three seconds"

finish
