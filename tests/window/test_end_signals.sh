#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the program as a close does, with exit code
# 0, whatever the X server does: in a game with the server answering, and
# with the server stopped (a hung server, a dead ssh -X link) while the
# program waits for its connection at start-up and while it plays, the
# process is gone within 250 ms of the signal. The server is let go again
# before the next round.
# Usage: test_end_signals.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
DEADLINE_MS=250
start_xvfb

# A stopped server is always let go, whatever a round found.
server_stopped=0
stop_server() { kill -STOP "$WT_XVFB_PID" && server_stopped=1; }
resume_server() { [ "$server_stopped" = 1 ] && kill -CONT "$WT_XVFB_PID"; server_stopped=0; }
trap 'resume_server; wt_cleanup' EXIT

# in_game: a fresh game started in mode 1 with its first UFO on the screen.
in_game() {
  start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  W=$(window_of_pid "$GAME" 10) || return 1
  xdotool windowfocus --sync "$W" || return 1
  title_shown && xdotool key 1 && ufo_shown
}

# blocked_on_x PID: the program's main thread waits inside the X library for
# the server, in a poll without a time limit (the program's own waits have
# one, and use ppoll). The system call's number is x86-64's; elsewhere a
# moment's wait has to do.
blocked_on_x() {
  local nr fds n timeout
  if [ "$(uname -m)" != x86_64 ]; then sleep 2; return 0; fi
  read -r nr fds n timeout _ <"/proc/$1/syscall" 2>/dev/null || return 1
  [ "$nr" = 7 ] && [ "$timeout" = 0xffffffff ]
}

# end_round WHAT HOW: HOW (term, int, hup) to GAME, timed; the server resumed.
end_round() {
  local out
  out=$("$TOOLS/endtimer" "$GAME" 0 "$2" 3000)
  resume_server
  wait_exit "$GAME" 10
  ended_within "$1" "$DEADLINE_MS" "$out"
}

for how in term int hup; do
  # In a game, the server answering: the close of the window's close box.
  in_game || { fail "$how in a game: never reached: $(cat "$WT_TMP/game.err")"; kill "$GAME" 2>/dev/null; continue; }
  end_round "$how in a game" "$how"

  # At start-up: the server stopped before the program connects, so that it
  # waits for the server's first answer inside the X library.
  stop_server
  start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$BIN"
  wait_until 10 blocked_on_x "$GAME" || fail "$how at start-up: never waited on the server"
  end_round "$how at start-up, the server stopped" "$how"

  # In a game: the server stopped under a running game, which soon waits on it.
  in_game || { fail "$how mid-game: never reached: $(cat "$WT_TMP/game.err")"; kill "$GAME" 2>/dev/null; continue; }
  stop_server
  wait_until 10 blocked_on_x "$GAME" || fail "$how mid-game: never waited on the server"
  end_round "$how mid-game, the server stopped" "$how"
done
# Nothing of a stopped round's programs is left behind on the server.
xdpyinfo >/dev/null 2>&1 || fail "the X server does not answer after the rounds"

finish
