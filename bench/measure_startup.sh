#!/usr/bin/env bash
# Start-up and memory against their floors, side by side in one run, under an
# Xvfb of its own and the CPU affinity this script is given:
#   - exec -> title fully drawn, and the CPU the program used until then, for
#     the game and for bench/plain_window (a plain-Xlib window of the same
#     size that maps and fills one rectangle), RUNS of each taken turn about
#     (bench/startwatch reads both from the X server's pixels);
#   - PSS and private dirty memory (/proc/PID/smaps_rollup) of the game 6 s
#     into a game nobody plays, against bench/limit_x11 replaying that game's
#     presents for as long.
# Prints each run, then the medians, the spread and the ratios.
#
# Usage: bench/measure_startup.sh [path/to/typesaber] [runs]   (default
#   build-perf/typesaber, 11 runs)
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${1:-$HERE/../build-perf/typesaber}
RUNS=${2:-11}
# A sound device open for the beep, as a user's machine has one.
export ALSA_CONFIG_PATH=${ALSA_CONFIG_PATH:-$HERE/alsa_null.conf}
[ -x "$BIN" ] || { echo "no program at $BIN" >&2; exit 2; }
BUILD_DIR=$(cd "$(dirname "$BIN")" && pwd)
for tool in startwatch plain_window limit_x11 present_trace; do
  [ -x "$BUILD_DIR/bench/$tool" ] || {
    echo "needs $BUILD_DIR/bench/$tool (cmake --build $BUILD_DIR --target $tool)" >&2; exit 2; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }

TMP=$(mktemp -d /tmp/measure_startup.XXXXXX)
export XDG_RUNTIME_DIR="$TMP/run" LC_ALL=C.UTF-8
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Under a name of its own, the measured copy never meets a game being played here.
mkdir "$TMP/bin"
cp "$(realpath "$BIN")" "$TMP/bin/typesaber-startup$$"
BIN="$TMP/bin/typesaber-startup$$"
XVFB_PID="" PID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; }
  rm -rf "$TMP"
}
trap cleanup EXIT

source "$HERE/own_xvfb.sh"
own_xvfb 141 200 "$TMP/xvfb.log"

end() {  # pid: ends it and waits until it has gone
  kill -TERM "$1" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.02; done
  kill -KILL "$1" 2>/dev/null
  PID=""
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else printf "%.2f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
spread() { tr ' ' '\n' | grep -v '^$' | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "-" hi}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

G_MS=() G_CPU=() P_MS=() P_CPU=()
for i in $(seq 1 "$RUNS"); do
  for who in game plain; do
    if [ "$who" = game ]; then prog=$BIN; else prog=$BUILD_DIR/bench/plain_window; fi
    read -r ms PID _ cpu < <("$BUILD_DIR/bench/startwatch" "$prog")
    end "$PID"
    [ "$ms" = "-1" ] && { echo "run $i: $who: the title never appeared" >&2; continue; }
    if [ "$who" = game ]; then G_MS+=("$ms"); G_CPU+=("$cpu"); else P_MS+=("$ms"); P_CPU+=("$cpu"); fi
    echo "run $i: $who: title ${ms} ms, CPU ${cpu} ms" >&2
  done
done

rollup() {  # pid -> "pss_kib private_dirty_kib"
  awk '/^Pss:/ {p = $2} /^Private_Dirty:/ {d = $2} END {print p, d}' "/proc/$1/smaps_rollup"
}
read -r ms PID win _ < <("$BUILD_DIR/bench/startwatch" "$BIN")
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key 1
sleep 6
read -r g_pss g_dirty < <(rollup "$PID")
end "$PID"
"$BUILD_DIR/bench/present_trace" 10 >"$TMP/trace.txt"
"$BUILD_DIR/bench/limit_x11" "$TMP/trace.txt" 30 >/dev/null 2>&1 &
PID=$!
sleep 6
read -r l_pss l_dirty < <(rollup "$PID")
end "$PID"

gm=$(echo "${G_MS[*]}" | median) pm=$(echo "${P_MS[*]}" | median)
gc=$(echo "${G_CPU[*]}" | median) pc=$(echo "${P_CPU[*]}" | median)
gmax=$(echo "${G_MS[*]}" | tr ' ' '\n' | sort -g | tail -1)
echo "| figure | the game | the floor | ratio |"
echo "|---|---|---|---|"
echo "| exec -> title, median of ${#G_MS[@]} (spread) | $gm ms ($(echo "${G_MS[*]}" | spread)) | $pm ms ($(echo "${P_MS[*]}" | spread)), plain_window | $(ratio "$gm" "$pm")x, max $(ratio "$gmax" "$pm")x |"
echo "| CPU to the title, median (spread) | $gc ms ($(echo "${G_CPU[*]}" | spread)) | $pc ms ($(echo "${P_CPU[*]}" | spread)) | $(ratio "$gc" "$pc")x |"
echo "| PSS 6 s into a game | $((g_pss / 1024)).$(( (g_pss % 1024) * 10 / 1024 )) MB | $((l_pss / 1024)).$(( (l_pss % 1024) * 10 / 1024 )) MB, limit_x11 | $(ratio "$g_pss" "$l_pss")x |"
echo "| private dirty | $((g_dirty / 1024)).$(( (g_dirty % 1024) * 10 / 1024 )) MB | $((l_dirty / 1024)).$(( (l_dirty % 1024) * 10 / 1024 )) MB | $(ratio "$g_dirty" "$l_dirty")x |"
