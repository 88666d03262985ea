#!/usr/bin/env bash
# A change of the display (a new resolution, a projector) fits the window
# again by the same whole-number rule as at start-up: at 200 % on 1600 x
# 1200 it is 2x; the display set to 1024 x 768 (WM_DISPLAYCHANGE) gives 1x,
# the window moved back onto the screen from where it was and drawn pixel
# for pixel; set back to 1600 x 1200 it is 2x again.
source "$(dirname "$0")/lib.sh"

trap 'set_dpi 96; win_cleanup' EXIT
reference_title "$WT_TMP/expected" || die "no reference title from $REFERENCE"
probe() { wine "$WIN_TOOLS/winprobe.exe" "$@" | tr -d '\r'; }
PROBED=""
# fitted W H SCREEN_W SCREEN_H: the client area is W x H and the whole
# window lies on the screen.
fitted() {
  local l t r b
  PROBED=$(probe)
  [[ "$PROBED" == "client $1 $2 "* ]] || return 1
  read -r l t r b < <(sed -n 's/.* rect \(-*[0-9]*\) \(-*[0-9]*\) \(-*[0-9]*\) \(-*[0-9]*\) .*/\1 \2 \3 \4/p' <<<"$PROBED")
  [ -n "$b" ] && [ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -le "$3" ] && [ "$b" -le "$4" ]
}

start_desktop 1600 1200
set_dpi 192 || die "cannot set 192 dpi"
"$TOOLS/xmonitor" --add 1024 768 || die "cannot offer a 1024 x 768 mode"
start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE"
W=$(game_window) || die "no window: $(cat "$WT_TMP/game.err")"
if wait_until 20 fitted 1280 864 1600 1200; then log "ok   200 % on 1600 x 1200: 2x"
else fail "at start: $PROBED"; fi
# Moved towards the bottom right, where the smaller display does not reach.
wmctrl -i -r "$W" -e 0,600,500,-1,-1
moved() { PROBED=$(probe); [[ "$PROBED" =~ " rect "(5|6)[0-9][0-9]" "(4|5)[0-9][0-9]" " ]]; }
wait_until 10 moved || fail "the window did not move: $PROBED"

probe display 1024 768 || fail "the display cannot be set to 1024 x 768"
if wait_until 10 fitted 640 432 1024 768; then log "ok   the display at 1024 x 768: 1x, on the screen ($PROBED)"
else fail "the display at 1024 x 768: $PROBED"; fi
crisp() { window_shot "$W" "$WT_TMP/shot" && [ "$(differing_pixels "$WT_TMP/shot.png" "$WT_TMP/expected.png")" = 0 ]; }
if wait_until 10 crisp; then log "ok   the title screen drawn again at 1x"
else cp "$WT_TMP/shot.png" "$SHOTS/display_change.png"; fail "at 1x: not the title screen (see $SHOTS)"; fi

probe display 1600 1200 || fail "the display cannot be set back to 1600 x 1200"
if wait_until 10 fitted 1280 864 1600 1200; then log "ok   back at 1600 x 1200: 2x again"
else fail "back at 1600 x 1200: $PROBED"; fi

wmctrl -i -c "$W"
wait_exit "$GAME" 10
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the close, want 0"
finish
