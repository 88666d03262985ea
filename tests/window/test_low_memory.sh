#!/usr/bin/env bash
# Started with little address space (ulimit -v), the program says what
# failed: fonts that are installed but could not be loaded are said to be
# so, never "not found (install ...)", and a window that could not be
# opened for want of memory or threads is a start-up failure with exit code
# 1, not a crash. Every run ends with exit code 1 or runs. Swept over limits
# from too little to enough.
# Usage: test_low_memory.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
if ldd "$BIN" | grep -q -E 'libasan|libtsan'; then
  log "SKIP a sanitized build reserves terabytes of address space: no limit can be set"
  finish
fi
start_xvfb

held_lock() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'QKZW'; }
loaded=0
for mb in $(seq 14 1 40); do
  err="$WT_TMP/$mb.err"
  bash -c 'ulimit -v $(($1 * 1024)) && exec "$2"' sh "$mb" "$BIN" >/dev/null 2>"$err" &
  pid=$!
  WT_PIDS+=("$pid")
  # Running (the lock taken), ended, or showing the box of a failure to
  # start (its text on stderr first).
  started() { held_lock "$pid" || ! kill -0 "$pid" 2>/dev/null || [ -s "$err" ]; }
  wait_until 20 started
  if held_lock "$pid"; then
    kill -TERM "$pid"
    wait_exit "$pid" 10
    outcome="ran"
  elif kill -0 "$pid" 2>/dev/null; then
    # A box: SIGTERM ends it with the failure's exit code.
    sleep 0.2
    kill -TERM "$pid"
    wait_exit "$pid" 10
    outcome="box, SIGTERM: exit $WT_RC"
    if [ "$WT_RC" != 1 ]; then fail "$mb MB: the box ended with $WT_RC, want 1: $(cat "$err")"; fi
  else
    wait "$pid"
    rc=$?
    outcome="exit $rc"
    if [ "$rc" != 1 ]; then fail "$mb MB: exit code $rc, want 1 or a running game: $(cat "$err")"; fi
    # Nothing on stderr: the game itself ran out, and its error report
    # ended it with 1.
  fi
  if grep -q 'was not found' "$err"; then fail "$mb MB: an installed font 'was not found': $(cat "$err")"; fi
  # Only the address space is limited: a thread that found no room for its stack lacked memory.
  if grep -q 'too many processes' "$err"; then fail "$mb MB: not the true reason: $(cat "$err")"; fi
  if grep -q -E 'terminate called|\(SIG[A-Z]+\)$|続行不可能' "$err"; then fail "$mb MB: a crash: $(cat "$err")"; fi
  if grep -q 'could not be loaded' "$err"; then loaded=$((loaded + 1)); fi
  log "$mb MB: $outcome; $(tr '\n' ' ' <"$err" | cut -c1-160)"
done
if [ "$loaded" -gt 0 ]; then
  log "ok   $loaded limits found the fonts there but not loadable, and said so"
else
  fail "no limit made a font fail to load: the sweep no longer covers that case"
fi

finish
