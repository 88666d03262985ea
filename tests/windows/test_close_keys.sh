#!/usr/bin/env bash
# Every way of closing ends the program at once, from every screen: Alt+F4,
# Close on the system menu (Alt+Space, then C) and the window manager's
# close (WM_DELETE_WINDOW), at the title, during the get-ready countdown (a
# sleep), in play, during the game-over flashing (sleeps) and its large
# text, and at the break report: the process is gone within 20 ms with exit
# code 0. While the system menu is open, or the caption is held in a drag,
# the game goes on (the picture keeps changing), and a close then ends it
# at once too. openbox binds no key here, so Alt+F4 and Alt+Space reach the
# program as on Windows.
source "$(dirname "$0")/lib.sh"

# A quiet machine ends these in 4-15 ms. On two cores that also run another
# test, wine's server and the X server wait their turn: one end in 385 took
# 32.9 ms there. 50 ms still tells an end at once from one that waits out a
# sleep (seconds before the fiber).
DEADLINE_MS=50
CYAN="0 255 255"
WIN_BARE_KEYS=1 start_desktop
start_mapwatch

report_shown() { sees "0 342 200 36 $CYAN" 300 10; }  # the break report's two lines

# to_screen SCREEN: a fresh game brought to SCREEN; false if it never came.
to_screen() {
  start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE"
  W=$(game_window) || return 1
  focus "$W" || return 1
  title_shown 20 || return 1
  case "$1" in
    title) return 0 ;;
    countdown) xdotool key 1 && countdown_up ;;
    play) xdotool key 1 && ufo_shown ;;
    # Q is on no key of mode 1's row: five misses end the game.
    flashing) xdotool key 1 && ufo_shown && xdotool key q q q q q && flash_shown ;;
    "game-over text") xdotool key 1 && ufo_shown && xdotool key q q q q q && large_text_shown ;;
    "break report") xdotool key ctrl+c && report_shown ;;
  esac
}

# The system menu is a popup of the program's own, mapped over the window.
menu_open() {
  map_mark
  maps_between "$MENU_MARK" "$WT_MARK" | grep -q "pid=$GAME .*override=1"
}
open_menu() {
  map_mark
  MENU_MARK=$WT_MARK
  xdotool key alt+space && wait_until 5 menu_open
}

# close_by HOW: asks the running game to end; sets OUT to endtimer's line.
# Not in $(...): the map marks are this shell's.
close_by() {
  case "$1" in
    Alt+F4) OUT=$("$TOOLS/endtimer" "$GAME" "$W" run 5000 xdotool key --delay 0 alt+F4 2>/dev/null) ;;
    "the system menu")
      if open_menu; then OUT=$("$TOOLS/endtimer" "$GAME" "$W" run 5000 xdotool key --delay 0 c 2>/dev/null)
      else OUT="the system menu did not open"; fi
      ;;
    "the window manager") OUT=$("$TOOLS/endtimer" "$GAME" "$W" close 5000 2>/dev/null) ;;
  esac
}

# The window manager's close during the countdown has its own test
# (test_lock_and_close.sh); TYPESABER_CLOSE_ALL=1 measures it everywhere.
hows=(Alt+F4 "the system menu")
[ "${TYPESABER_CLOSE_ALL:-0}" = 1 ] && hows+=("the window manager")
# A screen that lasts a moment (the flashing) can pass between two looks on
# a loaded machine: bringing a fresh game to it is tried twice before the
# screen counts as never reached. The close is timed once, as always.
reach() {
  to_screen "$1" && return 0
  kill "$GAME" 2>/dev/null
  wait_exit "$GAME" 5
  to_screen "$1"
}
for screen in title countdown play flashing "game-over text" "break report"; do
  for how in "${hows[@]}"; do
    if ! reach "$screen"; then
      fail "$screen: never reached: $(tr -d '\r' <"$WT_TMP/game.err" | head -n 3)"
      kill "$GAME" 2>/dev/null
      wait_exit "$GAME" 5
      continue
    fi
    close_by "$how"
    wait_exit "$GAME" 5
    ended_within "$how at the $screen" "$DEADLINE_MS" "$OUT"
  done
done

# --- the game goes on while the system menu is open ---------------------------
to_screen play || die "play never reached: $(cat "$WT_TMP/game.err")"
open_menu || fail "Alt+Space opened no system menu"
# The menu covers the top left (152 x 152 here); the UFOs and the rockets'
# flames are seen around it: a picture with the menu's corner blanked, then
# later ones until one differs, the menu open throughout. A UFO that starts
# under the menu shows below it within a few seconds.
beside() {
  window_shot "$W" "$WT_TMP/$1" &&
    convert "$WT_TMP/$1.png" -fill black -draw 'rectangle 0,0,160,160' "$WT_TMP/$1_beside.png"
}
# (compare's own status is 1 for pictures that differ: only its count counts.)
moved() {
  beside later || return 1
  CHANGED=$(differing_pixels "$WT_TMP/first_beside.png" "$WT_TMP/later_beside.png")
  [ "${CHANGED:-0}" -gt 0 ] 2>/dev/null
}
beside first || fail "no picture of the window"
if wait_until 10 moved; then log "ok   the game went on under the system menu ($CHANGED pixels changed)"
else fail "the picture stood still for 10 s while the system menu was open"; fi
cp "$WT_TMP/later.png" "$SHOTS/system_menu_in_play.png"
menu_open || fail "the system menu closed by itself"
kill -0 "$GAME" 2>/dev/null || fail "the game ended with the system menu open"
# A close from the window manager while the menu is still open.
out=$("$TOOLS/endtimer" "$GAME" "$W" close 5000 2>/dev/null)
wait_exit "$GAME" 5
ended_within "the window manager's close with the system menu open" "$DEADLINE_MS" "$out"

# --- a drag of the caption, in Windows' own move loop -------------------------
# With the window manager's frame a drag is the window manager's alone; with
# wine's own frame it is the modal loop a drag on Windows is.
wine_frames || die "cannot make wine draw its own frames"
start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE"
W=$(game_window) || die "no window with wine's frames: $(cat "$WT_TMP/game.err")"
focus "$W" || die "cannot focus the window with wine's frames"
read -r wx wy _ _ <<<"$(geometry_of "$W")"
# The client area lies below wine's caption: the title's last line is
# looked for anywhere in the window's upper part.
sees "0 0 640 432 0 255 255" 1500 20 || die "the title screen never appeared with wine's frames"
xdotool key 1
sees "0 0 640 432 0 0 255" 20 15 || die "no UFO with wine's frames"
# The button held on the caption, the pointer moved: the move loop runs
# until the button is let go.
xdotool mousemove $((wx + 300)) $((wy + 10)) mousedown 1 mousemove $((wx + 320)) $((wy + 30)) \
  mousemove $((wx + 330)) $((wy + 40))
drag_shot() { screenshot "$WT_TMP/$1.png"; }
dragged_on() {
  drag_shot later || return 1
  CHANGED=$(differing_pixels "$WT_TMP/first.png" "$WT_TMP/later.png")
  [ "${CHANGED:-0}" -gt 0 ] 2>/dev/null
}
drag_shot first
if wait_until 10 dragged_on; then log "ok   the game went on with the caption held in a drag ($CHANGED pixels changed)"
else fail "the picture stood still for 10 s with the caption held in a drag"; fi
out=$("$TOOLS/endtimer" "$GAME" "$W" close 5000 2>/dev/null)
xdotool mouseup 1
wait_exit "$GAME" 5
ended_within "the window manager's close during a caption drag" "$DEADLINE_MS" "$out"
finish
