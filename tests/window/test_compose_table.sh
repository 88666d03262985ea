#!/usr/bin/env bash
# The Compose table stays off the start-up: the game composes nothing, so
# the input method that SDL's video start opens reads no table. Here the
# home's ~/.XCompose is a pipe that nobody writes, which would hold any
# reading of it for ever: with XCOMPOSEFILE unset, under a UTF-8 locale, the
# title screen is drawn all the same and a close ends the program with exit
# code 0. A table the user names in XCOMPOSEFILE is theirs, and is read:
# with XCOMPOSEFILE naming that same pipe, the program waits for it before
# any window shows, and goes on to the title screen once the pipe ends.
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

# --- XCOMPOSEFILE set by the user: their table is read -------------------
# Held open for writing by a process of its own (the program must not
# inherit the writing end), the pipe lets the program open it at once; its
# reading then waits for data, until that process ends and the pipe with it.
sleep 300 0<>"$PIPE" &
HOLDER=$!
WT_PIDS+=("$HOLDER")
start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" env HOME="$HOME_DIR" XCOMPOSEFILE="$PIPE" "$BIN"
reading_pipe() { has_pipe_open "$GAME"; }
if wait_until 15 reading_pipe; then
  log "ok   the user's XCOMPOSEFILE is opened"
  # The input method is opened by the video's start, before any window:
  # while the table is being read, nothing shows.
  sleep 0.5
  if reading_pipe && [ -z "$(xdotool search --onlyvisible --pid "$GAME" 2>/dev/null)" ]; then
    log "ok   no window while the user's table is still being read"
  else
    fail "the program went on without reading the user's table to its end"
  fi
else
  fail "the program never opened the user's XCOMPOSEFILE: $(cat "$WT_TMP/game.err")"
fi
kill "$HOLDER" && wait "$HOLDER" 2>/dev/null
if W=$(window_of_pid "$GAME" 15) && title_shown; then
  log "ok   the title screen once the user's table has ended"
  closes_with_0 "XCOMPOSEFILE set" "$GAME" "$W"
else
  fail "no title screen after the user's table ended: $(cat "$WT_TMP/game.err")"
fi

finish
