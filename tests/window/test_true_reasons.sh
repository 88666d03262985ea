#!/usr/bin/env bash
# A refusal gives its true reason: with too few file descriptors (ulimit -n)
# the program says there are too many open files, not that the display
# cannot be opened or that a text cannot be converted; with too few
# processes (ulimit -u) that there are too many, not that memory ran out; a display that cannot
# be opened is said to be so, without a word about XDG_RUNTIME_DIR or
# Wayland. Each ends with exit code 1.
# Usage: test_true_reasons.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
# The leak checker's tracer is a process of its own, which ulimit -u forbids;
# it has nothing to find in a start that failed.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
start_xvfb

# refusal WHAT WANT UNWANTED cmd...: the program, run by cmd, ends with exit
# code 1 (its box, where one comes, ended by SIGTERM), stderr saying WANT
# and never UNWANTED (extended regular expressions).
refusal() {
  local what=$1 want=$2 unwanted=$3 err="$WT_TMP/reason.err"
  shift 3
  start_program PROGRAM /dev/null "$err" "$@"
  said() { grep -q -E "$want" "$err" || ! kill -0 "$PROGRAM" 2>/dev/null; }
  wait_until 15 said
  # What it says is said before any box: the box may stay up.
  sleep 0.2
  kill -0 "$PROGRAM" 2>/dev/null && kill -TERM "$PROGRAM"
  wait_exit "$PROGRAM" 10
  if grep -q -E "$want" "$err"; then log "ok   $what: $(tr '\n' ' ' <"$err" | cut -c1-160)"; else fail "$what: stderr says: $(cat "$err")"; fi
  if grep -q -E "$unwanted" "$err"; then fail "$what: not the true reason: $(cat "$err")"; fi
  [ "$WT_RC" = 1 ] || fail "$what: exit code $WT_RC, want 1"
}

# The program starts with only the standard three open, as from a terminal,
# whatever the test's runner left open. Under the sanitizers only 4: with 5
# the game's own code runs on, where the sanitizers' checks of memory need
# descriptors of their own (a pipe) and find none.
limits="4 5"
if ldd "$BIN" | grep -q -E 'libasan|libubsan'; then limits=4; fi
for n in $limits; do
  refusal "ulimit -n $n" 'too many open files: the limit of open files \(ulimit -n\) is '"$n" \
    'cannot open the X display|iconv|続行不可能' bash -c '
      for fd in /proc/$$/fd/*; do
        fd=${fd##*/}
        if [ "$fd" -gt 2 ] && [ -e "/proc/$$/fd/$fd" ]; then eval "exec $fd>&-"; fi
      done
      ulimit -n "$1" && exec "$2"' sh "$n" "$BIN"
done

# The user's limit of processes and threads (ulimit -u), which binds root
# only as another user: one of its own, by the shell's pid.
AS=()
if [ "$(id -u)" = 0 ]; then
  uid=$((3000000001 + 2 * $$))
  mkdir -p "$WT_TMP/home-$uid" && chown "$uid:$uid" "$WT_TMP/home-$uid"
  WT_REMOVE+=("/tmp/typesaber-$uid")
  AS=(env HOME="$WT_TMP/home-$uid" setpriv --reuid="$uid" --regid="$uid" --clear-groups)
fi
refusal "ulimit -u 1" 'too many processes and threads: .*\(ulimit -u\) is 1' 'メモリが足りません' \
  "${AS[@]}" bash -c 'ulimit -u 1 && exec "$1"' sh "$BIN"

# A display nobody serves, with no runtime directory set.
free=$((${DISPLAY#:} + 1))
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
refusal "DISPLAY=:$free" "cannot open the X display DISPLAY=:$free" 'XDG_RUNTIME_DIR|[Ww]ayland' \
  env -u XDG_RUNTIME_DIR DISPLAY=":$free" "$BIN"

finish
