#!/usr/bin/env bash
# A Windows program has no command line to speak of: a file dropped on the
# .exe, or a shortcut's arguments, start the game as if there were none.
# --help and --version answer on standard output when there is one (exit 0,
# no window), and in a box when there is none; the help names only what
# Windows has.
source "$(dirname "$0")/lib.sh"

start_desktop
start_mapwatch

# --- a dropped file and a shortcut's arguments ---------------------------------
for args in 'C:\users\pupil\Desktop\notes.txt' '-x /y --fullscreen'; do
  # shellcheck disable=SC2086 # the shortcut's arguments, one word each
  start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$GAME_EXE" $args
  if W=$(game_window) && focus "$W" && wait_until 20 title_drawn "$W"; then
    log "ok   '$args' started the game: the title screen"
    wmctrl -i -c "$W"
  else
    fail "'$args' did not start the game: $(tr -d '\r' <"$WT_TMP/game.err" | head -n 3)"
    kill "$GAME" 2>/dev/null
  fi
  wait_exit "$GAME" 10
  [ "$WT_RC" = 0 ] || fail "'$args': exit code $WT_RC after the close, want 0"
done

# --- --version and --help on standard output ----------------------------------
map_mark
before=$WT_MARK
start_wine ANSWER "$WT_TMP/version.out" "$WT_TMP/version.err" "$GAME_EXE" dropped.txt --version
wait_exit "$ANSWER" 20
[ "$WT_RC" = 0 ] || fail "--version: exit code $WT_RC, want 0"
grep -qx 'typesaber 2002\.1\.5' "$WT_TMP/version.out" && log "ok   --version: $(cat "$WT_TMP/version.out")" ||
  fail "--version wrote '$(cat "$WT_TMP/version.out")'"
start_wine ANSWER "$WT_TMP/help.out" "$WT_TMP/help.err" "$GAME_EXE" --help
wait_exit "$ANSWER" 20
[ "$WT_RC" = 0 ] || fail "--help: exit code $WT_RC, want 0"
grep -q '^Usage: typesaber \[--help | --version\]' "$WT_TMP/help.out" && log "ok   --help: the usage line" ||
  fail "--help wrote '$(head -n 2 "$WT_TMP/help.out")'"
if grep -Eq 'GDK_SCALE|SDL_|typesaber\(6\)|manual page' "$WT_TMP/help.out"; then
  fail "the help names what Windows does not have: $(grep -E 'GDK_SCALE|SDL_|typesaber\(6\)|manual page' "$WT_TMP/help.out")"
else
  log "ok   the help names nothing of the Linux desktop"
fi
map_mark
maps=$(maps_between "$before" "$WT_MARK")
[ -z "$maps" ] && log "ok   the answers mapped no window" || fail "windows mapped by the answers: $maps"

# --- --version with no standard output and no console: a box -----------------
start_program ANSWER "$WT_TMP/boxed.out" "$WT_TMP/boxed.err" sh -c 'exec wine "$0" --version >&-' "$GAME_EXE"
if BOX=$(window_named '^typesaber$' 20); then
  log "ok   with no standard output, a box captioned \"$(caption_of "$BOX")\""
  focus "$BOX"
  xdotool key Return
else
  fail "no box for --version without standard output"
fi
wait_exit "$ANSWER" 10
[ "$WT_RC" = 0 ] || fail "--version in a box: exit code $WT_RC, want 0"
finish
