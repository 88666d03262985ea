#!/usr/bin/env bash
# The single-instance mutex under wine: a second copy ends at once with exit
# code 0 and never maps a window, also when it is the same file started as
# TYPESABER.EXE or TypeSaber.exe (Windows' names know no case); a name taken by something that is no
# mutex gets a box saying so, and exit code 1, with no game window. And a
# close (WM_DELETE_WINDOW, as a window manager sends it) or the end of the
# session (WM_QUERYENDSESSION, WM_ENDSESSION, as at a logoff) during the
# get-ready countdown ends the program within 100 ms, with exit code 0.
source "$(dirname "$0")/lib.sh"

start_desktop
start_mapwatch
start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE"
W=$(game_window) || die "no window: $(cat "$WT_TMP/game.err")"
focus "$W" || die "cannot focus the window"
wait_until 20 title_drawn "$W" || die "the title screen never appeared"

# --- a second copy ---------------------------------------------------------
map_mark
before=$WT_MARK
start_wine SECOND "$WT_TMP/second.out" "$WT_TMP/second.err" "$GAME_EXE"
wait_exit "$SECOND" 20
[ "$WT_RC" = 0 ] && log "ok   the second copy ended with exit code 0" ||
  fail "the second copy: exit code $WT_RC, want 0"
map_mark
maps=$(maps_between "$before" "$WT_MARK")
[ -z "$maps" ] && log "ok   the second copy mapped no window" || fail "windows mapped meanwhile: $maps"
kill -0 "$GAME" 2>/dev/null || fail "the first copy ended"

# --- the same file in other letter cases ------------------------------------
# Wine finds the file whatever the case of the name it is given, as Windows does.
dos_dir="Z:$(dirname "$GAME_EXE" | tr / '\\')"
for name in TYPESABER.EXE TypeSaber.exe; do
  map_mark
  before=$WT_MARK
  start_wine OTHER "$WT_TMP/other.out" "$WT_TMP/other.err" "$dos_dir\\$name"
  wait_exit "$OTHER" 20
  [ "$WT_RC" = 0 ] && log "ok   $name beside typesaber.exe ended with exit code 0" ||
    fail "$name beside typesaber.exe: exit code $WT_RC, want 0 ($(tr -d '\r' <"$WT_TMP/other.err" | head -n 2))"
  map_mark
  maps=$(maps_between "$before" "$WT_MARK")
  [ -z "$maps" ] && log "ok   $name mapped no window" || fail "$name mapped windows: $maps"
done
kill -0 "$GAME" 2>/dev/null || fail "the first copy ended"

# --- a close during the countdown --------------------------------------------
xdotool key 1
wait_until 10 countdown_shown "$W" || fail "the get-ready countdown never showed"
# Timed from the close's delivery to the process's end (endtimer).
out=$("$TOOLS/endtimer" "$GAME" "$W" close 5000 2>/dev/null)
wait_exit "$GAME" 5
ended_within "close during the countdown" 100 "$out"

# --- the session ends (a logoff) during the countdown -------------------------
wineserver -w
start_wine GAME "$WT_TMP/game2.out" "$WT_TMP/game2.err" "$GAME_EXE"
W=$(game_window) || die "no window the second time: $(cat "$WT_TMP/game2.err")"
focus "$W" || die "cannot focus the window"
wait_until 20 title_drawn "$W" || die "the title screen never appeared the second time"
xdotool key 1
wait_until 10 countdown_shown "$W" || fail "the get-ready countdown never showed the second time"
# endsession times it itself, from its first message to the process's end.
start_wine ENDER "$WT_TMP/end.out" "$WT_TMP/end.err" "$WIN_TOOLS/endsession.exe"
wait_exit "$ENDER" 20
if grep -q '^granted' "$WT_TMP/end.out"; then log "ok   the program lets the session end (WM_QUERYENDSESSION)"
else fail "WM_QUERYENDSESSION: $(cat "$WT_TMP/end.out" "$WT_TMP/end.err")"; fi
wait_exit "$GAME" 5
out=$(tr -d '\r' <"$WT_TMP/end.out" | tail -n 1)
ended_within "logoff during the countdown" 100 "$out"

# --- the mutex's name taken by an event ------------------------------------------
# The box is the start-up boxes' own (「システムに異常があります」, captioned
# "<name>.EXE"); why, in English, goes to stderr.
wineserver -w
coproc SQUAT { wine "$WIN_TOOLS/locksquat.exe" QKZWTYPESABER 2>&1; }
WT_PIDS+=("$SQUAT_PID")
read -r -t 20 line <&"${SQUAT[0]}"
[ "${line%$'\r'}" = ready ] || die "locksquat did not take the name: $line"
map_mark
before=$WT_MARK
start_wine REFUSED "$WT_TMP/refused.out" "$WT_TMP/refused.err" "$GAME_EXE"
BOX=$(window_named '^typesaber\.EXE$' 20) || fail "no box captioned typesaber.EXE for the refused lock"
if [ -n "$BOX" ]; then
  log "ok   the refusal's box, captioned \"$(caption_of "$BOX")\""
  focus "$BOX"
  xdotool key Return
fi
wait_exit "$REFUSED" 10
[ "$WT_RC" = 1 ] && log "ok   the refused copy ended with exit code 1" || fail "the refused copy: exit code $WT_RC, want 1"
grep -q 'cannot take the single-instance lock: .*not a mutex.*QKZWTYPESABER' "$WT_TMP/refused.err" &&
  log "ok   stderr says why: $(tr -d '\r' <"$WT_TMP/refused.err" | head -n 1)" ||
  fail "stderr does not say why: $(cat "$WT_TMP/refused.err")"
map_mark
# The box is the one window the refused copy showed: no game window.
maps=$(maps_between "$before" "$WT_MARK" | wc -l)
[ "$maps" = 1 ] && log "ok   the box was the one window mapped" || fail "$maps windows mapped, want the box alone"
exec {SQUAT[1]}>&-
finish
