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

BLUE="0 0 255"

start_xvfb
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
W=$(window_of_pid "$GAME" 10) || die "no window: $(cat "$WT_TMP/game.err")"
xdotool windowfocus --sync "$W" || die "cannot focus the window"

SHOT="$WT_TMP/shot"
wait_until 15 title_drawn "$W" "$SHOT" || die "the title screen never appeared"

xdotool key 1
t0=$(now_ms)
if wait_until 10 countdown_shown "$W" "$SHOT"; then cp "$SHOT.png" "$SHOTS/get_ready.png"
else fail "the get-ready countdown never showed"; fi

ufo_seen() { window_shot "$W" "$SHOT" && LANE=$(ufo_lane "$SHOT"); }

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
