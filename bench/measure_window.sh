#!/usr/bin/env bash
# Measures the real program in a real window, under an Xvfb of its own, beside
# Tux Typing (Debian's tuxtype, the peer) and the limit (bench/limit_x11: the
# least work the screen of a game nobody plays needs, in plain Xlib, replaying
# the rectangles the game presents, taken from the headless host's present
# log by bench/present_trace), all in the same run, under the same CPU
# affinity as this script (scripts/bench.sh pins it):
#   - start-up: exec -> the title screen fully drawn (its last line seen in
#     the window's pixels, read from the X server about every 0.5 ms by
#     bench/startwatch), STARTUP_RUNS times;
#   - CPU (the run time of all threads, from /proc/PID/task/*/schedstat, in
#     nanoseconds) while the title screen waits for a key, 10 s;
#   - CPU during a game driven by xdotool (key "1", then the UFOs fly and
#     nobody types), 10 s; Tux Typing's Fish Cascade in play the same way;
#     the limit replaying such a game, 10 s; the X server's CPU beside each;
#   - bytes sent to the X server a second, over 10 more seconds: what every
#     thread of the program wrote (write, writev, sendmsg, sendto, counted by
#     strace from their return values) to a socket whose other end is one of
#     the X server's (plain requests: none of the three uses MIT-SHM here);
#   - wake-ups a second during that game: the program's waits (the main
#     thread's ppoll calls, counted by strace over 10 s);
#   - peak resident memory (VmHWM) once a whole game is over.
# Each figure is taken RUNS times; the table shows every run and the median.
#
# Usage: bench/measure_window.sh [path/to/typesaber] [runs]
#   default binary: build-perf/typesaber next to this script's folder, 3 runs.
# Environment: ALSA_CONFIG_PATH (default bench/alsa_null.conf: ALSA's null
# device, an open sound device for the beep, as a user's machine has one); TUXTYPE (default /usr/games/tuxtype; its column is
# left out, with a note, when it is not installed); BEFORE (another build of
# typesaber, measured the same way in a column of its own); STARTUP_RUNS
# (default 11); LIMIT, TRACE, STARTWATCH (default: bench/limit_x11 and
# bench/startwatch of the binary's build, a trace made there by
# bench/present_trace).
# Needs Xvfb, xdotool, python3 (through libX11); strace for the wake-ups and
# the bytes (left out without it).
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${1:-$HERE/../build-perf/typesaber}
RUNS=${2:-3}
WINDOW_SECONDS=10
export ALSA_CONFIG_PATH=${ALSA_CONFIG_PATH:-$HERE/alsa_null.conf}
TUXTYPE=${TUXTYPE:-/usr/games/tuxtype}
[ -x "$BIN" ] || { echo "no program at $BIN" >&2; exit 2; }
BUILD_DIR=$(cd "$(dirname "$BIN")" && pwd)
LIMIT=${LIMIT:-$BUILD_DIR/bench/limit_x11}
STARTWATCH=${STARTWATCH:-$BUILD_DIR/bench/startwatch}
STARTUP_RUNS=${STARTUP_RUNS:-11}
BEFORE=${BEFORE:-}
for tool in "$LIMIT" "$STARTWATCH" "$BUILD_DIR/bench/present_trace"; do
  [ -x "$tool" ] || { echo "needs $tool (cmake --build $BUILD_DIR --target limit_x11 startwatch present_trace)" >&2; exit 2; }
done
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

TMP=$(mktemp -d /tmp/measure_window.XXXXXX)
export XDG_RUNTIME_DIR="$TMP/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# The single-instance lock is named after the program: under a name of its
# own the measured copy never meets a game being played on this machine.
mkdir -m 0755 "$TMP/bin"
BIN_GIVEN=$BIN
# A link the kernel resolves (a symlink) would name the lock after BIN itself.
ln "$(realpath "$BIN")" "$TMP/bin/typesaber-bench$$" 2>/dev/null || cp "$(realpath "$BIN")" "$TMP/bin/typesaber-bench$$"
BIN="$TMP/bin/typesaber-bench$$"
if [ -n "$BEFORE" ]; then
  ln "$(realpath "$BEFORE")" "$TMP/bin/typesaber-before$$" 2>/dev/null || cp "$(realpath "$BEFORE")" "$TMP/bin/typesaber-before$$"
  BEFORE="$TMP/bin/typesaber-before$$"
fi
TRACE=${TRACE:-$TMP/trace.txt}
[ -f "$TRACE" ] || "$BUILD_DIR/bench/present_trace" "$WINDOW_SECONDS" >"$TRACE"
export LC_ALL=C.UTF-8
XVFB_PID=""
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  rm -rf "$TMP"
  rm -f /tmp/typesaber-"$(id -u)"/QKZWtypesaber-{bench,before}$$.lock /run/user/"$(id -u)"/QKZWtypesaber-{bench,before}$$.lock \
    "$(getent passwd "$(id -u)" | cut -d: -f6)/.cache/typesaber-$(uname -n | tr -c 'A-Za-z0-9._\n-' '_')"/QKZWtypesaber-{bench,before}$$.lock
}
trap cleanup EXIT

# --- an X server of our own, on the first free display from :71 ----------
source "$HERE/own_xvfb.sh"
own_xvfb 71 140 "$TMP/xvfb.log"

# --- helpers ---------------------------------------------------------------
# Nanoseconds on a CPU, all threads of a process.
cpu_ns() {
  local total=0 t run
  for t in /proc/"$1"/task/*/schedstat; do
    read -r run _ <"$t" 2>/dev/null && total=$((total + run))
  done
  echo "$total"
}
hwm_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
percent() { awk -v d="$1" -v s="$WINDOW_SECONDS" 'BEGIN {printf "%.3f", 100 * d / 1e9 / s}'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# CPU of a process over the measuring window, in percent of one core.
cpu_over_window() {
  local a b
  a=$(cpu_ns "$1")
  sleep "$WINDOW_SECONDS"
  b=$(cpu_ns "$1")
  percent $((b - a))
}
# The program's waits a second: ppoll calls of its main thread.
waits_per_second() {
  command -v strace >/dev/null || { echo "-"; return; }
  timeout -s INT "$WINDOW_SECONDS" strace -c -e trace=ppoll -p "$1" -o "$TMP/strace.txt" >/dev/null 2>&1
  awk -v s="$WINDOW_SECONDS" '$NF == "ppoll" {printf "%.1f", $(NF - 1) / s; found = 1} END {if (!found) print "0"}' "$TMP/strace.txt"
}

# Bytes a second that all threads of a process write to the X server.
bytes_to_x_per_second() {
  command -v strace >/dev/null || { echo "-"; return; }
  local args=() t xs
  for t in /proc/"$1"/task/*; do args+=(-p "${t##*/}"); done
  timeout -s INT "$WINDOW_SECONDS" strace -f -yy -e trace=write,writev,sendmsg,sendto "${args[@]}" \
    -o "$TMP/bytes.txt" >/dev/null 2>&1
  xs=$(ls -l /proc/"$XVFB_PID"/fd 2>/dev/null | grep -o 'socket:\[[0-9]*\]' | tr -dc '0-9\n' | tr '\n' ' ')
  awk -v xs="$xs" -v s="$WINDOW_SECONDS" '
    BEGIN { n = split(xs, a, " "); for (i = 1; i <= n; i++) x[a[i]] = 1 }
    match($0, /->[0-9]+\]/) {
      peer = substr($0, RSTART + 2, RLENGTH - 3)
      if ((peer in x) && match($0, /= [0-9]+$/)) total += substr($0, RSTART + 2)
    }
    END { printf "%.0f", total / s }' "$TMP/bytes.txt"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0 || a == "-" || b == "-") print "-"; else printf "%.2f", a / b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

title_shown() { python3 - "$1" <<'EOF'
import ctypes, ctypes.util, sys
X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
X.XOpenDisplay.restype = ctypes.c_void_p
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
X.XGetImage.restype = ctypes.POINTER(XImage)
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
d = X.XOpenDisplay(None)
img = X.XGetImage(d, int(sys.argv[1]), 176, 306, 200, 18, 0xFFFFFFFF, 2)
if not img:
    sys.exit(1)
im = img.contents
buf = ctypes.string_at(im.data, im.bytes_per_line * im.height)
n = sum(1 for y in range(im.height) for x in range(im.width)
        if buf[y * im.bytes_per_line + 4 * x:y * im.bytes_per_line + 4 * x + 3] == b"\xff\xff\x00")
sys.exit(0 if n > 150 else 1)
EOF
}

# --- the runs --------------------------------------------------------------
# exec -> title fully drawn, STARTUP_RUNS times for each build, one after the other.
startup_runs() {  # binary -> "ms ms ms ..."
  local out=() i ms pid win
  for i in $(seq 1 "$STARTUP_RUNS"); do
    read -r ms pid win _ < <("$STARTWATCH" "$1")
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    kill -KILL "$pid" 2>/dev/null
    [ "$ms" = "-1" ] && { echo "start-up run $i of $1: the title screen never appeared" >&2; continue; }
    out+=("$ms")
  done
  echo "${out[*]}"
}
max_of() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }
count_over() { tr ' ' '\n' | grep -v '^$' | awk -v l="$1" '$1 > l { n++ } END { print n + 0 }'; }

STARTUP_NOW=$(startup_runs "$BIN")
STARTUP_BEFORE=""
[ -n "$BEFORE" ] && STARTUP_BEFORE=$(startup_runs "$BEFORE")

# One build in a game: prints "title% game% xgame% waits bytes hwm".
measure_game() {
  local bin=$1 ms pid win title game xgame waits bytes hwm xa
  read -r ms pid win _ < <("$STARTWATCH" "$bin")
  GAME_PID=$pid
  if [ "$ms" = "-1" ] || [ -z "$win" ] || [ "$win" = 0 ]; then
    echo "the title screen of $bin never appeared" >&2
    exit 1
  fi
  xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 1
  title=$(cpu_over_window "$pid")
  xdotool key 1
  sleep 6  # the get-ready countdown; then the first UFO is on its way
  xa=$(cpu_ns "$XVFB_PID")
  game=$(cpu_over_window "$pid")
  xgame=$(percent $(($(cpu_ns "$XVFB_PID") - xa)))
  waits=$(waits_per_second "$pid")
  bytes=$(bytes_to_x_per_second "$pid")
  # Three input misses (Q is no home-row letter), then the UFOs land.
  for _ in 1 2 3; do xdotool key q; sleep 1; done
  local t0
  t0=$(date +%s)
  while ! title_shown "$win"; do
    kill -0 "$pid" 2>/dev/null || break
    [ $(($(date +%s) - t0)) -gt 150 ] && { echo "the game never ended" >&2; break; }
    sleep 1
  done
  hwm=$(awk -v k="$(hwm_kib "$pid")" 'BEGIN {printf "%.1f", k / 1024}')
  xdotool key Escape
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  GAME_PID=""
  echo "$title $game $xgame $waits $bytes $hwm"
}

declare -a TITLE GAME XGAME WAKES BYTES HWM B_TITLE B_GAME B_XGAME B_WAKES B_BYTES
declare -a TUXMENU TUXPLAY XTUX TUXBYTES LIM XLIM LIMBYTES
for run in $(seq 1 "$RUNS"); do
  read -r t g x w b h < <(measure_game "$BIN")
  TITLE+=("$t"); GAME+=("$g"); XGAME+=("$x"); WAKES+=("$w"); BYTES+=("$b"); HWM+=("$h")
  echo "run $run: title $t%, game $g% (X $x%), $w waits/s, $b bytes/s to X, VmHWM $h MiB" >&2
  if [ -n "$BEFORE" ]; then
    read -r t g x w b h < <(measure_game "$BEFORE")
    B_TITLE+=("$t"); B_GAME+=("$g"); B_XGAME+=("$x"); B_WAKES+=("$w"); B_BYTES+=("$b")
    echo "run $run: before: title $t%, game $g% (X $x%), $w waits/s, $b bytes/s to X" >&2
  fi

  # The peer, measured the same way: its menu waiting, then Fish Cascade in
  # play (a home of its own: it writes ~/.tuxtype).
  if [ -x "$TUXTYPE" ]; then
    mkdir -p "$TMP/tuxhome"
    HOME="$TMP/tuxhome" "$TUXTYPE" -w >"$TMP/tux.out" 2>&1 &
    GAME_PID=$!
    sleep 8
    TUXMENU+=("$(cpu_over_window "$GAME_PID")")
    tw=$(xdotool search --pid "$GAME_PID" 2>/dev/null | head -1)
    [ -n "$tw" ] && xdotool windowfocus --sync "$tw" 2>/dev/null
    for _ in 1 2 3; do xdotool key Return; sleep 1.5; done
    sleep 1.5
    xa=$(cpu_ns "$XVFB_PID")
    TUXPLAY+=("$(cpu_over_window "$GAME_PID")")
    XTUX+=("$(percent $(($(cpu_ns "$XVFB_PID") - xa)))")
    TUXBYTES+=("$(bytes_to_x_per_second "$GAME_PID")")
    kill "$GAME_PID" 2>/dev/null
    wait "$GAME_PID" 2>/dev/null
    GAME_PID=""
    echo "run $run: Tux Typing: menu ${TUXMENU[-1]}%, in play ${TUXPLAY[-1]}% (X ${XTUX[-1]}%), ${TUXBYTES[-1]} bytes/s to X" >&2
  fi

  # The limit, replaying the game's presents.
  "$LIMIT" "$TRACE" >"$TMP/limit.out" 2>&1 &
  GAME_PID=$!
  sleep 1
  xa=$(cpu_ns "$XVFB_PID")
  LIM+=("$(cpu_over_window "$GAME_PID")")
  XLIM+=("$(percent $(($(cpu_ns "$XVFB_PID") - xa)))")
  LIMBYTES+=("$(bytes_to_x_per_second "$GAME_PID")")
  kill "$GAME_PID" 2>/dev/null
  wait "$GAME_PID" 2>/dev/null
  GAME_PID=""
  echo "run $run: the limit: ${LIM[-1]}% (X ${XLIM[-1]}%), ${LIMBYTES[-1]} bytes/s to X" >&2
done

med() { echo "$*" | median; }
row() {  # name goal value...
  printf '| %-46s | %-16s |' "$1" "$2"
  shift 2
  local v
  for v in "$@"; do printf ' %-30s |' "$v"; done
  printf '\n'
}
runs_of() { echo "$(med "$*") ($*)"; }
NOW_TOTAL=$(sum "$(med "${GAME[*]}")" "$(med "${XGAME[*]}")")
LIM_TOTAL=$(sum "$(med "${LIM[*]}")" "$(med "${XLIM[*]}")")
TUX_TOTAL="-"
[ ${#TUXPLAY[@]} -gt 0 ] && TUX_TOTAL=$(sum "$(med "${TUXPLAY[*]}")" "$(med "${XTUX[*]}")")
BEFORE_TOTAL="-"
[ -n "$BEFORE" ] && BEFORE_TOTAL=$(sum "$(med "${B_GAME[*]}")" "$(med "${B_XGAME[*]}")")

echo
echo "in a real window: $(date -u +%Y-%m-%d), $RUNS runs, $(nproc) cores ($(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)), affinity $(taskset -pc $$ 2>/dev/null | awk -F': ' '{print $2}'), ALSA_CONFIG_PATH=$ALSA_CONFIG_PATH, binary $BIN_GIVEN${BEFORE:+, before: $(realpath "$BEFORE")}"
cols=("typesaber: median (runs)")
[ -n "$BEFORE" ] && cols+=("before: median (runs)")
cols+=("Tux Typing: median (runs)" "the limit: median (runs)")
row "measure" "goal" "${cols[@]}"
printf '|%s|%s|' "------------------------------------------------" "------------------"
for _ in "${cols[@]}"; do printf '%s|' "--------------------------------"; done
printf '\n'
b() { [ -n "$BEFORE" ] && printf '%s\n' "$1"; return 0; }
mapfile -t B1 < <(b "$(med "$STARTUP_BEFORE") (max $(echo "$STARTUP_BEFORE" | max_of), $(echo "$STARTUP_BEFORE" | count_over 100) over 100)")
row "exec -> title fully drawn ($STARTUP_RUNS runs), ms" "<= 60, all <= 100" \
  "$(med "$STARTUP_NOW") (max $(echo "$STARTUP_NOW" | max_of), $(echo "$STARTUP_NOW" | count_over 100) over 100)" "${B1[@]}" "-" "-"
echo "| (start-up runs: $STARTUP_NOW${BEFORE:+; before: $STARTUP_BEFORE})"
mapfile -t B1 < <(b "$(runs_of "${B_TITLE[*]}")")
row "CPU %, title screen waiting / Tux menu (10 s)" "<= 0.2" "$(runs_of "${TITLE[*]}")" "${B1[@]}" "$(runs_of "${TUXMENU[*]:-}")" "-"
mapfile -t B1 < <(b "$(runs_of "${B_GAME[*]}")")
row "CPU %, in play: UFOs flying, no keys (10 s)" "-" "$(runs_of "${GAME[*]}")" "${B1[@]}" "$(runs_of "${TUXPLAY[*]:-}")" "$(runs_of "${LIM[*]}")"
mapfile -t B1 < <(b "$(runs_of "${B_XGAME[*]}")")
row "its X server's CPU %, the same 10 s" "-" "$(runs_of "${XGAME[*]}")" "${B1[@]}" "$(runs_of "${XTUX[*]:-}")" "$(runs_of "${XLIM[*]}")"
mapfile -t B1 < <(b "$BEFORE_TOTAL")
row "program + X server, % (medians)" "-" "$NOW_TOTAL" "${B1[@]}" "$TUX_TOTAL" "$LIM_TOTAL"
mapfile -t B1 < <(b "$(ratio "$BEFORE_TOTAL" "$LIM_TOTAL")x")
row "  ... against the limit's" "<= 1.2x" "$(ratio "$NOW_TOTAL" "$LIM_TOTAL")x" "${B1[@]}" "-" "1x"
mapfile -t B1 < <(b "$(ratio "$BEFORE_TOTAL" "$TUX_TOTAL")x")
row "  ... against Tux Typing's" "<= 0.3x" "$(ratio "$NOW_TOTAL" "$TUX_TOTAL")x" "${B1[@]}" "1x" "-"
mapfile -t B1 < <(b "$(runs_of "${B_BYTES[*]}")")
row "bytes to the X server a second, in play" "<= 1.5x limit" "$(runs_of "${BYTES[*]}")" "${B1[@]}" "$(runs_of "${TUXBYTES[*]:-}")" "$(runs_of "${LIMBYTES[*]}")"
mapfile -t B1 < <(b "$(ratio "$(med "${B_BYTES[*]}")" "$(med "${LIMBYTES[*]}")")x")
row "  ... against the limit's" "<= 1.5x" "$(ratio "$(med "${BYTES[*]}")" "$(med "${LIMBYTES[*]}")")x" "${B1[@]}" "-" "1x"
mapfile -t B1 < <(b "$(runs_of "${B_WAKES[*]}")")
row "wake-ups a second in play (ppoll calls)" "<= 20" "$(runs_of "${WAKES[*]}")" "${B1[@]}" "-" "-"
mapfile -t B1 < <(b -)
row "peak resident memory (VmHWM) after a game, MiB" "-" "$(runs_of "${HWM[*]}")" "${B1[@]}" "-" "-"
[ -x "$TUXTYPE" ] || echo "(Tux Typing is not installed at $TUXTYPE: apt-get install tuxtype)"
