#!/usr/bin/env bash
# A game with no keys reads the X connection only when there is something
# to read. The program wakes about 15 times a second for the rockets'
# flames, each time after a wait on the X connection that timed out; the
# server sends nothing meanwhile (a present asks for no reply), so every
# read then finds nothing (EAGAIN), whatever the Xlib: the count is that of
# the reads asked for. sockreads.so, loaded into the program, counts its
# socket reads and its waits that timed out. Each such wake-up sends one
# frame, and Xlib's XFlush reads once after it writes (libX11 over XCB);
# the program itself must read nothing more: over 5 s of play the reads
# that found nothing must be at most one a wake-up, with a tenth more to
# spare. A look at the connection
# after each wait, or before each wait as well as the flush's, is two or
# more a wake-up.
# Usage: test_x_reads.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
PRELOAD="$TOOLS/sockreads.so"
PLAY_S=5
[ -r "$PRELOAD" ] || die "no $PRELOAD"
if [ -n "${ASAN_OPTIONS:-}" ]; then
  # The sanitizers' runtime comes after the preloaded library here.
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0:verify_asan_link_order=0"
fi

start_xvfb

COUNTS="$WT_TMP/reads"
# read_counts: PID SUCCEEDED NOTHING FAILED TIMED_OUT, as the program has them now.
read_counts() {
  local v
  v=$(od -An -v -t u8 -N 40 "$COUNTS" 2>/dev/null | tr -s ' \n' ' ')
  read -r C_PID C_OK C_NOTHING C_FAILED C_WAITS <<<"$v"
  [ -n "${C_WAITS:-}" ]
}

start_program GAME "$WT_TMP/game.out" "$WT_TMP/game.err" \
  env SOCKREADS_FILE="$COUNTS" LD_PRELOAD="$PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}" "$BIN"
W=$(window_of_pid "$GAME" 10) || die "no window: $(cat "$WT_TMP/game.err")"
xdotool windowfocus --sync "$W" || die "cannot focus the window"
title_shown || die "the title screen never appeared"

# The counter is in the program and sees its reads: start-up read the
# server's replies.
read_counts || die "no counts from $PRELOAD"
[ "$C_PID" = "$GAME" ] || die "the counts are of pid $C_PID, not the program's $GAME"
[ "$C_OK" -gt 0 ] || die "no socket read seen at all: the reads go past the counter"
log "ok   counting the program's reads ($C_OK reads of sockets by the title)"

# A game, and the first UFO's blue dish: the flames burn from then on.
xdotool key 1
sees "0 36 640 300 0 0 255" 20 15 || die "no UFO came: $(cat "$WT_TMP/game.err")"
read_counts || die "the counts are gone"
ok0=$C_OK nothing0=$C_NOTHING failed0=$C_FAILED waits0=$C_WAITS
sleep "$PLAY_S"
read_counts || die "the counts are gone"
ok=$((C_OK - ok0)) nothing=$((C_NOTHING - nothing0)) failed=$((C_FAILED - failed0)) waits=$((C_WAITS - waits0))
log "$PLAY_S s of play: $waits waits timed out; socket reads: $nothing found nothing, $ok got something, $failed failed"

# The flames' waits: about 15 a second, at least a third of them on a
# machine as loaded as may be.
[ "$waits" -ge $((PLAY_S * 5)) ] || fail "only $waits waits timed out in $PLAY_S s of play: the flames are not waiting"
if [ $((nothing * 10)) -le $((waits * 11)) ]; then
  log "ok   $nothing reads found nothing after $waits waits that timed out: at most the flushes' own"
else
  fail "$nothing reads found nothing after $waits waits that timed out: want at most one a wait, and a tenth"
fi
[ "$failed" -eq 0 ] || fail "$failed socket reads failed otherwise"

"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$GAME" 10
[ "$WT_RC" = 0 ] || fail "exit code $WT_RC after a close, want 0: $(cat "$WT_TMP/game.err")"

finish
