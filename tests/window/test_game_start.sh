#!/usr/bin/env bash
# Mode 1 chosen on the title screen in the real window: after the get-ready
# countdown the first UFO comes down above one of the eight rockets' lanes.
# Screenshots are kept in the build directory.
# Usage: test_game_start.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
SHOTS="$TOOLS/screenshots"
mkdir -p "$SHOTS"

CYAN="0 255 255"
BLUE="0 0 255"
RED="255 0 0"
LANE_X=(64 128 192 256 384 448 512 576)

start_xvfb
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
W=$(window_of_pid "$GAME" 10) || die "no window: $(cat "$WT_TMP/game.err")"
xdotool windowfocus --sync "$W" || die "cannot focus the window"

SHOT="$WT_TMP/shot"
title_drawn() {
  window_shot "$W" "$SHOT" && [ "$(count_px "$SHOT.ppm" "176 306 200 18 $CYAN")" -gt 150 ]
}
wait_until 15 title_drawn || die "the title screen never appeared"

xdotool key 1
t0=$(now_ms)
# "ホームポジションに指を置いて！" in yellow from cell (27, 8), then the red
# full-width 3 of the countdown at (38, 10).
countdown_shown() {
  window_shot "$W" "$SHOT" && [ "$(count_px "$SHOT.ppm" "216 144 240 18 255 255 0")" -gt 300 ] &&
    [ "$(count_px "$SHOT.ppm" "304 180 32 18 255 0 0")" -gt 20 ]
}
if wait_until 10 countdown_shown; then cp "$SHOT.png" "$SHOTS/get_ready.png"
else fail "the get-ready countdown never showed"; fi

# The lane whose column (laneX-8 .. laneX+24, above the rockets) holds a UFO:
# its blue window and red fins; star dots are never blue and only a few
# pixels each.
ufo_lane() {
  local i x blue red
  for i in "${!LANE_X[@]}"; do
    x=$((LANE_X[i] - 8))
    blue=$(count_px "$SHOT.ppm" "$x 36 32 290 $BLUE")
    red=$(count_px "$SHOT.ppm" "$x 36 32 290 $RED")
    if [ "$blue" -ge 20 ] && [ "$red" -ge 50 ]; then
      echo $((i + 1))
      return 0
    fi
  done
  return 1
}
ufo_seen() { window_shot "$W" "$SHOT" && LANE=$(ufo_lane); }

LANE=""
wait_until 15 ufo_seen
elapsed=$(($(now_ms) - t0))
if [ -n "$LANE" ]; then
  log "ok   a UFO above lane $LANE (x ${LANE_X[LANE - 1]}) $elapsed ms after the key"
  cp "$SHOT.png" "$SHOTS/first_ufo.png"
  [ "$elapsed" -ge 5000 ] || fail "the UFO came after $elapsed ms, before the get-ready screen can have ended"
else
  cp "$SHOT.png" "$SHOTS/no_ufo.png"
  fail "no UFO above any lane $elapsed ms after choosing mode 1 (see $SHOTS/no_ufo.png)"
fi
# Exactly one UFO at a time.
count=0
for x in "${LANE_X[@]}"; do
  [ "$(count_px "$SHOT.ppm" "$((x - 8)) 36 32 290 $BLUE")" -ge 20 ] && count=$((count + 1))
done
[ "$count" -eq 1 ] || fail "$count lanes show a UFO, want 1"

kill -0 "$GAME" 2>/dev/null || fail "the game ended by itself"
"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$GAME" 5
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the close request during the game, want 0"

finish
