#!/usr/bin/env bash
# Copies started at the same moment (a launcher, a login script or a session
# restore starting the game more than once) give exactly one game: in every
# round one copy maps its window and plays, and every other copy ends with
# exit code 0 having mapped nothing. Rounds of two, of three and of ten
# copies, released together from one pipe (tools/together).
# Usage: test_launch_race.sh <typesaber> <build/tests dir>
# ROUNDS_2, ROUNDS_3, ROUNDS_10 (default 200, 100, 40), LANES (rounds run at
# once; default 4) and APART (microseconds between two copies' starts;
# default 0) change the run.
source "$(dirname "$0")/lib.sh"

BIN=${1:?path to typesaber}
TOOLS=${2:?build/tests dir}
LANES=${LANES:-4}
if [ -n "${ASAN_OPTIONS:-}" ]; then
  # The sanitizers' leak check runs at each copy's end, and takes its own time.
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi

start_xvfb
start_mapwatch

# round COPIES R OUT: round R; writes to OUT "one", "none" or "many" with
# what was seen, and the round's copies are all gone when it returns. Each
# round is a program of a name of its own, beside the other lanes' rounds,
# and its copies meet no lock file yet: they make it as they race, as at a
# game's first start.
round() {
  local copies=$1 name="$WT_PROGRAM_NAME-$1-$2" out=$3 log="$3.log" pids=() alive=() p ended mapped end bin
  bin=$(program_link "$BIN" "$name")
  : >"$log"
  "$TOOLS/together" ${APART:+--apart "$APART"} "$copies" "$bin" >"$log" 2>/dev/null &
  local together=$!
  go() { grep -q '^go$' "$log"; }
  wait_until 10 go || { echo "none: the copies were never started" >"$out"; kill "$together"; return; }
  mapfile -t pids < <(sed -n 's/^start //p' "$log")
  # Until every copy but one has ended and that one's window is up, or all
  # have ended, or more than one has a window.
  end=$(($(now_ms) + 30000))
  while :; do
    ended=$(grep -c '^end ' "$log")
    mapped=()
    for p in "${pids[@]}"; do mapped_by "$p" && mapped+=("$p"); done
    [ "$ended" -ge "$copies" ] && break
    [ "${#mapped[@]}" -gt 1 ] && break
    [ "$ended" -eq $((copies - 1)) ] && [ "${#mapped[@]}" -eq 1 ] && break
    [ "$(now_ms)" -ge "$end" ] && break
    sleep 0.02
  done
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive+=("$p"); done
  [ "${#alive[@]}" -gt 0 ] && kill -TERM "${alive[@]}" 2>/dev/null
  wait "$together"
  local bad
  bad=$(grep '^end ' "$log" | grep -v ' exit 0$' | tr '\n' ' ')
  if [ "${#mapped[@]}" -eq 1 ] && [ "${#alive[@]}" -eq 1 ] && [ "${alive[0]}" = "${mapped[0]}" ] && [ -z "$bad" ]; then
    echo one >"$out"
  elif [ "${#mapped[@]}" -eq 0 ]; then
    echo "none: $ended of $copies ended, none mapped a window ($bad)" >"$out"
  else
    echo "many: windows of ${mapped[*]}, still running ${alive[*]} ($bad)" >"$out"
  fi
  rm -f "$bin" "$(lock_dir_of "$(id -u)")/QKZW$name.lock"
}

# rounds COPIES N: N rounds of COPIES copies, LANES at a time.
rounds() {
  local copies=$1 n=$2 r lane start results one lanes=()
  start=$(now_ms)
  rm -rf "$WT_TMP/rounds" && mkdir "$WT_TMP/rounds"
  for lane in $(seq 1 "$LANES"); do
    (
      for ((r = lane; r <= n; r += LANES)); do round "$copies" "$r" "$WT_TMP/rounds/$r"; done
    ) &
    lanes+=($!)
  done
  wait "${lanes[@]}"
  one=$(grep -lx one "$WT_TMP/rounds"/* 2>/dev/null | wc -l)
  log "$copies copies together, $n rounds: $one with exactly one game ($(($(now_ms) - start)) ms)"
  if [ "$one" -ne "$n" ]; then
    for r in $(seq 1 "$n"); do
      results=$(cat "$WT_TMP/rounds/$r" 2>/dev/null || echo "no result")
      [ "$results" = one ] || fail "$copies copies, round $r: $results"
    done
  fi
}

rounds 2 "${ROUNDS_2:-200}"
rounds 3 "${ROUNDS_3:-100}"
rounds 10 "${ROUNDS_10:-40}"

finish
