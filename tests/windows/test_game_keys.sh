#!/usr/bin/env bash
# Keys typed with xdotool reach the Windows program under wine as the
# keyboard types them: "1" on the title starts a game in the home-row mode,
# and the first UFO is shot down by its letter (the UFOs-left counter
# drops). Ctrl+C on the title screen gives the break report, and a key then
# ends the program with exit code 0.
source "$(dirname "$0")/lib.sh"

CYAN="0 255 255"
# The home row's letters by lane, from the left little finger.
LANE_KEYS=(a s d "f g" "h j" k l "")

start_desktop
start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE"
W=$(game_window) || die "no window: $(cat "$WT_TMP/game.err")"
focus "$W" || die "cannot focus the window"
wait_until 20 title_drawn "$W" || die "the title screen never appeared"

xdotool key 1
wait_until 10 countdown_shown "$W" && log "ok   \"1\" started the get-ready countdown" ||
  fail "the get-ready countdown never showed"

SHOT="$WT_TMP/shot"
ufo_seen() { window_shot "$W" "$SHOT" && LANE=$(ufo_lane "$SHOT"); }
LANE=""
wait_until 15 ufo_seen || die "no UFO above any lane"
log "ok   the first UFO above lane $LANE"
# The UFOs-left counter at the top left, as it is now.
convert "$SHOT.png" -crop 160x18+0+0 +repage "$WT_TMP/counter.png"
counter_changed() {
  window_shot "$W" "$WT_TMP/now" || return 1
  convert "$WT_TMP/now.png" -crop 160x18+0+0 +repage "$WT_TMP/counter_now.png" &&
    [ "$(differing_pixels "$WT_TMP/counter.png" "$WT_TMP/counter_now.png")" != 0 ]
}
shot_down=0
for key in ${LANE_KEYS[LANE - 1]}; do
  xdotool key "$key"
  if wait_until 2 counter_changed; then
    shot_down=1
    log "ok   \"$key\" shot the UFO down: the UFOs-left counter changed"
    cp "$WT_TMP/now.png" "$SHOTS/first_ufo_shot.png"
    break
  fi
done
[ "$shot_down" = 1 ] || fail "typing the letters of lane $LANE did not shoot the UFO down"
wmctrl -i -c "$W"
wait_exit "$GAME" 10
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after a close during the game, want 0"

# --- Ctrl+C: "中断しました タイプセイバー[..行]" and "任意のキーを押してください",
# rows 19 and 20 in the title's last colour, then any key ends the program.
wineserver -w
start_wine GAME "$WT_TMP/game2.out" "$WT_TMP/game2.err" "$GAME_EXE"
W=$(game_window) || die "no window the second time: $(cat "$WT_TMP/game2.err")"
focus "$W" || die "cannot focus the window"
wait_until 20 title_drawn "$W" || die "the title screen never appeared the second time"
xdotool key ctrl+c
report_shown() { window_shot "$W" "$WT_TMP/break" && [ "$(count_px "$WT_TMP/break.ppm" "0 342 200 36 $CYAN")" -gt 300 ]; }
if wait_until 5 report_shown; then
  log "ok   Ctrl+C gave the break report"
  cp "$WT_TMP/break.png" "$SHOTS/break_report.png"
else
  fail "no break report after Ctrl+C"
fi
kill -0 "$GAME" 2>/dev/null || fail "Ctrl+C ended the program before a key"
xdotool key x
wait_exit "$GAME" 10
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the break report and a key, want 0"
finish
