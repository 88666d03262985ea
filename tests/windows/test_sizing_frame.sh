#!/usr/bin/env bash
# The window's sizing frame under wine: a normal top-level window (caption
# bar with system menu, sizing frame, minimise and maximise boxes, no menu
# bar). Shrunk by more than a text cell in a direction it shows that
# direction's scroll bar, which scrolls the picture in whole cells; at full
# size the bars go. It never grows past its full size: a drag beyond it is
# held at it, so is a program's resize, and maximised it is its full size.
source "$(dirname "$0")/lib.sh"
reference_title "$WT_TMP/expected" || die "no reference title from $REFERENCE"

probe() { wine "$WIN_TOOLS/winprobe.exe" "$@" | tr -d '\r'; }
# probe_is TEXT: the probe's line starts so.
PROBED=""
probe_is() { PROBED=$(probe); [[ "$PROBED" == "$1"* ]]; }
# shows X Y W H: the window's top-left W x H is the title's from (X, Y) on.
shows() {
  window_shot "$W" "$WT_TMP/shot" || return 1
  convert "$WT_TMP/shot.png" -crop "$3x$4+0+0" +repage "$WT_TMP/seen.png" &&
    convert "$WT_TMP/expected.png" -crop "$3x$4+$1+$2" +repage "$WT_TMP/want.png" &&
    [ "$(differing_pixels "$WT_TMP/seen.png" "$WT_TMP/want.png")" = 0 ]
}
sized() { read -r _ _ w h < <(geometry_of "$W") && [ "$w $h" = "$1 $2" ]; }

start_desktop 1024 768
start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE"
W=$(game_window) || die "no window: $(cat "$WT_TMP/game.err")"
wait_until 20 title_drawn "$W" || die "no title screen"

# The frame and its boxes, as Windows keeps them and as the window manager offers them.
if probe_is "client 640 432 bars 0 0 zoomed 0 style 1,1,1,1,0"; then
  log "ok   full size, no bars; sizing frame, minimise and maximise boxes, system menu, no menu bar"
else fail "at start: $PROBED"; fi
actions=$(xprop -id "$W" _NET_WM_ALLOWED_ACTIONS)
for a in RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT MINIMIZE CLOSE; do
  [[ "$actions" == *"_NET_WM_ACTION_$a"* ]] || fail "the window manager does not offer $a: $actions"
done

# Less than a cell smaller: no bar.
xdotool windowsize "$W" 634 428
if wait_until 10 sized 634 428 && wait_until 10 probe_is "client 634 428 bars 0 0"; then
  log "ok   6 x 4 pixels smaller: no scroll bar"
else fail "6 x 4 pixels smaller: $PROBED"; fi

# Narrower by more than a cell: the horizontal bar only.
xdotool windowsize "$W" 620 432
if wait_until 10 sized 620 432 && wait_until 10 probe_is "client 620" && [[ "$PROBED" == *"bars 1 0"* ]]; then
  log "ok   20 pixels narrower: the horizontal bar only ($PROBED)"
else fail "20 pixels narrower: $PROBED"; fi

# Shrunk both ways: both bars, the picture from its corner; a scroll moves
# it in whole cells (two across, one down).
xdotool windowsize "$W" 400 300
if wait_until 10 sized 400 300 && wait_until 10 probe_is "client" && [[ "$PROBED" == *"bars 1 1 zoomed 0"* ]]; then
  log "ok   400 x 300: both bars ($PROBED)"
else fail "400 x 300: $PROBED"; fi
wait_until 10 shows 0 0 300 200 || fail "400 x 300: the picture is not shown from its corner"
probe scroll across 2
probe scroll down 1
if wait_until 10 shows 16 18 300 200; then log "ok   two cells across and one down: the picture from (16, 18)"
else cp "$WT_TMP/shot.png" "$SHOTS/sizing_scrolled.png"; fail "scrolled: not the picture from (16, 18) (see $SHOTS)"; fi

# Back at full size the bars go and the whole picture shows again.
xdotool windowsize "$W" 640 432
if wait_until 10 sized 640 432 && wait_until 10 probe_is "client 640 432 bars 0 0"; then
  log "ok   full size again: no bars"
else fail "full size again: $PROBED"; fi
wait_until 10 shows 0 0 640 432 || fail "full size again: not the whole title screen"

# A drag past the full size is held at it, on screen too.
xdotool windowsize "$W" 900 700
if wait_until 10 sized 640 432 && wait_until 10 probe_is "client 640 432 bars 0 0"; then
  log "ok   a drag to 900 x 700 is held at 640 x 432"
else fail "a drag to 900 x 700: $(geometry_of "$W"), $PROBED"; fi

# A program's own resize past it too.
probe resize 1000 800
if wait_until 10 sized 640 432 && wait_until 10 probe_is "client 640 432 bars 0 0"; then
  log "ok   SetWindowPos to 1000 x 800 is held at 640 x 432"
else fail "SetWindowPos to 1000 x 800: $(geometry_of "$W"), $PROBED"; fi

# Maximised: the full size and no more. (wine leaves the window manager's
# maximised frame as large as the screen; the window inside it is Windows'.)
wmctrl -i -r "$W" -b add,maximized_vert,maximized_horz
if wait_until 10 probe_is "client 640 432 bars 0 0 zoomed 1"; then
  log "ok   maximised: 640 x 432, no bars"
else fail "maximised: $PROBED"; fi

wmctrl -i -c "$W"
wait_exit "$GAME" 10
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after the close, want 0"
finish
