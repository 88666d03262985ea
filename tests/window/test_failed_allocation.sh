#!/usr/bin/env bash
# One allocation of the start-up fails (tests/tools/preload/failalloc.cpp,
# the N-th, swept over the first ones one by one and the later ones spaced
# out): the program either runs, or ends saying why in the words of a
# failure to start, 「メモリが足りません」 where memory was the cause and
# never a converter's complaint, or, where a library it calls falls over its
# own missing memory, dies with the fault's report, never an abort nobody
# reported. It never blames the display, which is there all along. Whatever
# it is doing, SIGTERM ends it within 250 ms.
# Usage: test_failed_allocation.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
if ldd "$BIN" | grep -q -E 'libasan|libtsan'; then
  log "SKIP a sanitized build allocates through the sanitizer's own allocator"
  finish
fi
start_xvfb

STARTUP_TEXTS='ウィンドウをオープンできません|メモリが足りません|グラフィックビットマップを作成できません|システムに異常があります'
held_lock() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'QKZW'; }
memory_said=0
# The first ones are the program's own start and its fault report; from
# about 140 to 220, here, the X connection opens, where a lost
# allocation can leave the X library waiting for good on a reply.
held=0
for n in $(seq 1 40) 50 60 80 100 120 $(seq 140 2 220) 300 500 800 1200 2000 3500 6000 10000 20000; do
  err="$WT_TMP/$n.err"
  start_program GAME /dev/null "$err" env LD_PRELOAD="$TOOLS/failalloc.so" FAILALLOC_AT="$n" "$BIN"
  settled() { held_lock "$GAME" || ! kill -0 "$GAME" 2>/dev/null; }
  wait_until 2 settled
  game=0
  held_lock "$GAME" && game=1
  if kill -0 "$GAME" 2>/dev/null; then
    # A game, a box, or a start held up: each ends on SIGTERM, at once.
    out=$("$TOOLS/endtimer" "$GAME" 0 term 3000)
    wait_exit "$GAME" 10
    case "$out" in
      "ended after "*)
        ms=${out#ended after }
        awk -v m="${ms% ms}" 'BEGIN {exit !(m <= 250)}' || fail "N=$n: SIGTERM $out, more than 250 ms"
        ;;
      *) fail "N=$n: SIGTERM: $out" ;;
    esac
    outcome="running, SIGTERM $out, exit $WT_RC"
    if [ "$game" = 0 ] && [ "$WT_RC" = 0 ]; then
      outcome="held up, SIGTERM $out, exit $WT_RC"
      held=$((held + 1))
    fi
    [ "$WT_RC" = 0 ] || [ "$WT_RC" = 1 ] || fail "N=$n: exit code $WT_RC after SIGTERM"
  else
    wait "$GAME"
    rc=$?
    outcome="exit $rc"
    if [ "$rc" -gt 128 ]; then
      grep -q "(SIG[A-Z]*)\$" "$err" || fail "N=$n: died of signal $((rc - 128)) without the fault's report: $(cat "$err")"
    elif [ "$rc" = 1 ]; then
      grep -q -E "$STARTUP_TEXTS" "$err" || fail "N=$n: ended with 1 without a reason: $(cat "$err")"
    else
      fail "N=$n: exit code $rc: $(cat "$err")"
    fi
  fi
  # The display is there all along.
  if grep -q -E 'iconv|terminate called|cannot open the X display' "$err"; then fail "N=$n: not the true reason: $(cat "$err")"; fi
  grep -q 'メモリが足りません' "$err" && memory_said=$((memory_said + 1))
  log "N=$n: $outcome; $(tr '\n' ' ' <"$err" | cut -c1-140)"
done
log "$held starts were held up before the window, and ended on SIGTERM all the same"
if [ "$memory_said" -gt 0 ]; then
  log "ok   $memory_said of the failed allocations said 「メモリが足りません」"
else
  fail "no failed allocation said 「メモリが足りません」: the sweep no longer covers that case"
fi

finish
