#!/usr/bin/env bash
# The Windows program under wine: the title screen reaches the window pixel
# for pixel as the headless host draws it (FreeType's glyphs, the atlas's
# in the .exe), under the exact caption; then Esc ends the program with
# exit code 0 after the closing screen.
source "$(dirname "$0")/lib.sh"

start_desktop
reference_title "$WT_TMP/expected" || die "no reference title from $REFERENCE"
start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE"
W=$(game_window) || die "no window: $(cat "$WT_TMP/game.err")"

caption=$(caption_of "$W")
if [ "$caption" = "$GAME_CAPTION" ]; then log "ok   caption \"$caption\""
else fail "caption \"$caption\", want \"$GAME_CAPTION\""; fi

SHOT="$WT_TMP/title"
DIFFER=unknown
same_as_reference() {
  window_shot "$W" "$SHOT" || return 1
  DIFFER=$(differing_pixels "$SHOT.png" "$WT_TMP/expected.png")
  [ "$DIFFER" = 0 ]
}
if wait_until 20 same_as_reference; then
  log "ok   the title screen equals the headless frame, pixel for pixel"
else
  cp "$SHOT.png" "$SHOTS/title_differs.png"
  cp "$WT_TMP/expected.png" "$SHOTS/title_expected.png"
  fail "the title screen: $DIFFER pixels differ from the headless frame (see $SHOTS)"
fi
cp "$SHOT.png" "$SHOTS/title_screen.png"

# Esc: "タイプセイバーを終了しました。" in white from cell (28, 12), then the end.
focus "$W" || fail "cannot focus the window"
xdotool key Escape
if wait_until 10 closing_shown; then log "ok   the closing screen"; else fail "the closing screen never showed"; fi
wait_exit "$GAME" 15
[ "$WT_RC" = 0 ] || fail "exit code after Esc is $WT_RC, want 0"
log "Esc: exit $WT_RC"

finish
