#!/usr/bin/env bash
# The Compose table stays off the start-up: the game opens no input method
# and composes a dead key itself, reading the table at the first one. Here
# the home's ~/.XCompose is a pipe that nobody writes, which would hold any
# reading of it for ever: with XCOMPOSEFILE unset, under a UTF-8 locale, the
# title screen is drawn all the same and a close ends the program with exit
# code 0. A table the user names in XCOMPOSEFILE is theirs, and is read when
# a dead key needs it, not at the start: with XCOMPOSEFILE naming that same
# pipe, held open for writing, the title screen comes without the pipe ever
# being opened.
# Usage: test_compose_table.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
# Xlib looks for ~/.XCompose and reads the table only in a locale it knows;
# Debian always has C.UTF-8, which Xlib takes for en_US.UTF-8.
export LC_ALL=C.UTF-8
unset XCOMPOSEFILE
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"

HOME_DIR="$WT_TMP/home"
PIPE="$HOME_DIR/.XCompose"
mkdir -m 0700 "$HOME_DIR" && mkfifo "$PIPE" || die "cannot make the home's pipe"

start_xvfb

# has_pipe_open PID: the program holds the pipe open (read by link, never
# opened here: that would be a reader or writer of its own).
has_pipe_open() {
  local f
  for f in /proc/"$1"/fd/*; do [ "$(readlink "$f" 2>/dev/null)" = "$PIPE" ] && return 0; done
  return 1
}

# closes_with_0 WHAT PID WINDOW: a close ends the program with exit code 0.
closes_with_0() {
  "$TOOLS/xclose" "$3" || fail "$1: xclose failed"
  wait_exit "$2" 10
  if [ "$WT_RC" = 0 ]; then log "ok   $1: a close ends it with exit code 0"
  else fail "$1: exit code $WT_RC after a close, want 0: $(cat "$WT_TMP/game.err")"; fi
}

# --- XCOMPOSEFILE unset: the pipe in the home is never read --------------
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" env HOME="$HOME_DIR" "$BIN"
if ! W=$(window_of_pid "$GAME" 15); then
  # A pipe's opening waits in the kernel for the other end.
  if [ "$(cat "/proc/$GAME/wchan" 2>/dev/null)" = wait_for_partner ]; then
    kill -KILL "$GAME"
    die "no window: the program is held opening a pipe, the home's ~/.XCompose"
  fi
  die "no window: $(cat "$WT_TMP/game.err")"
fi
if title_shown; then log "ok   the title screen, with ~/.XCompose a pipe nobody writes"
else fail "the title screen never appeared"; fi
closes_with_0 "~/.XCompose a pipe" "$GAME" "$W"

# --- XCOMPOSEFILE set by the user: their table waits for a dead key ------
# Held open for writing by a process of its own (the program must not
# inherit the writing end), the pipe would let the program open it at once,
# and its reading then wait for data for as long as that process lives.
sleep 300 0<>"$PIPE" &
HOLDER=$!
WT_PIDS+=("$HOLDER")
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" env HOME="$HOME_DIR" XCOMPOSEFILE="$PIPE" "$BIN"
if W=$(window_of_pid "$GAME" 15) && title_shown; then
  log "ok   the title screen with XCOMPOSEFILE naming a pipe that is held open"
  if has_pipe_open "$GAME"; then fail "the program opened the user's table at the start"
  else log "ok   the user's table was not opened at the start"; fi
  closes_with_0 "XCOMPOSEFILE set" "$GAME" "$W"
else
  fail "no title screen with XCOMPOSEFILE set: $(cat "$WT_TMP/game.err")"
fi
kill "$HOLDER" && wait "$HOLDER" 2>/dev/null
finish
