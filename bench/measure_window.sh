#!/usr/bin/env bash
# Measures the real program in a real window, under an Xvfb of its own, and
# Tux Typing (Debian's tuxtype, the peer) the same way in the same run:
#   - start-up: exec -> the title screen fully drawn and presented (its last
#     line seen in the window's pixels, polled every millisecond);
#   - CPU (the run time of all threads, from /proc/PID/task/*/schedstat, in
#     nanoseconds) while the title screen waits for a key, 10 s;
#   - CPU during a game driven by xdotool (key "1", then the UFOs fly and
#     nobody types), 10 s; Tux Typing's Fish Cascade in play the same way;
#   - wake-ups a second during that game: the program's waits (the main
#     thread's ppoll calls, counted by strace over 10 s);
#   - peak resident memory (VmHWM) once a whole game is over;
#   - the X server's CPU over the two windows, for comparison.
# Each figure is taken RUNS times; the table shows every run and the median.
#
# Usage: bench/measure_window.sh [path/to/typesaber] [runs]
#   default binary: build-perf/typesaber next to this script's folder, 3 runs.
# Environment: SDL_AUDIODRIVER (default "dummy": an open sound device, as a
# user's machine has one); TUXTYPE (default /usr/games/tuxtype; its column is
# left out, with a note, when it is not installed).
# Needs Xvfb, xdotool, python3 (for the pixel polling, through libX11); strace
# for the wake-ups (left out without it).
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${1:-$HERE/../build-perf/typesaber}
RUNS=${2:-3}
WINDOW_SECONDS=10
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
TUXTYPE=${TUXTYPE:-/usr/games/tuxtype}
[ -x "$BIN" ] || { echo "no program at $BIN" >&2; exit 2; }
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
  rm -f "/tmp/typesaber-$(id -u)/QKZWtypesaber-bench$$.lock" "/run/user/$(id -u)/QKZWtypesaber-bench$$.lock" \
    "$(getent passwd "$(id -u)" | cut -d: -f6)/.cache/typesaber-$(uname -n | tr -c 'A-Za-z0-9._\n-' '_')/QKZWtypesaber-bench$$.lock"
}
trap cleanup EXIT

# --- an X server of our own, on the first free display from :71 ----------
for n in $(seq 71 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$TMP/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    kill -0 "$XVFB_PID" 2>/dev/null || break
    if DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1; then export DISPLAY=":$n"; break 2; fi
    sleep 0.05
  done
  kill "$XVFB_PID" 2>/dev/null
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
done
[ -n "$XVFB_PID" ] || { echo "no free X display" >&2; exit 2; }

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

# Starts the program and prints "<milliseconds> <pid> <window>" once the
# title screen's last line (cells 22.. of row 17, cyan) is in the window.
cat >"$TMP/launch.py" <<'EOF'
import ctypes, ctypes.util, subprocess, sys, time
X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
handler = HANDLER(lambda d, e: 0)  # a window that goes away meanwhile is no error
X.XSetErrorHandler(handler)
X.XOpenDisplay.restype = ctypes.c_void_p
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = ctypes.c_ulong
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
X.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                 ctypes.c_long, ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
X.XFree.argtypes = [ctypes.c_void_p]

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
root = X.XDefaultRootWindow(d)
pid_atom = X.XInternAtom(d, b"_NET_WM_PID", 0)

def window_of(pid):
    r, p, kids, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not X.XQueryTree(d, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        return 0
    found = 0
    for i in range(n.value):
        w = kids[i]
        t, f, items, after, prop = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if X.XGetWindowProperty(d, w, pid_atom, 0, 1, 0, 6, ctypes.byref(t), ctypes.byref(f),
                                ctypes.byref(items), ctypes.byref(after), ctypes.byref(prop)) == 0 and prop.value:
            if items.value == 1 and ctypes.cast(prop, ctypes.POINTER(ctypes.c_ulong))[0] == pid:
                found = w
            X.XFree(prop)
        if found:
            break
    if kids:
        X.XFree(kids)
    return found

def cyan_in_last_line(w):
    img = X.XGetImage(d, w, 176, 306, 200, 18, 0xFFFFFFFF, 2)  # ZPixmap
    if not img:
        return 0
    im = img.contents
    count = 0
    if im.bits_per_pixel == 32:
        row = im.bytes_per_line
        buf = ctypes.string_at(im.data, row * im.height)
        for y in range(im.height):
            line = buf[y * row:y * row + 4 * im.width]
            for x in range(0, len(line), 4):
                if line[x] == 255 and line[x + 1] == 255 and line[x + 2] == 0:
                    count += 1
    X.XFree(im.data)
    X.XFree(img)
    return count

out, err = sys.argv[2], sys.argv[3]
t0 = time.monotonic()
child = subprocess.Popen([sys.argv[1]], stdout=open(out, "w"), stderr=open(err, "w"), start_new_session=True)
w = 0
while time.monotonic() - t0 < 15:
    if child.poll() is not None:
        print("-1", child.pid, 0)
        sys.exit(1)
    if not w:
        w = window_of(child.pid)
    if w and cyan_in_last_line(w) > 150:
        print("%.1f" % ((time.monotonic() - t0) * 1000), child.pid, w)
        sys.exit(0)
    time.sleep(0.001)
print("-1", child.pid, w)
sys.exit(1)
EOF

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
declare -a STARTUP TITLE GAME WAKES HWM XTITLE XGAME TUXMENU TUXPLAY
for run in $(seq 1 "$RUNS"); do
  read -r ms pid win < <(python3 "$TMP/launch.py" "$BIN" "$TMP/out.txt" "$TMP/err.txt")
  GAME_PID=$pid
  if [ "$ms" = "-1" ] || [ -z "$win" ] || [ "$win" = 0 ]; then
    echo "run $run: the title screen never appeared: $(head -c 400 "$TMP/err.txt")" >&2
    exit 1
  fi
  STARTUP+=("$ms")
  xdotool windowfocus --sync "$win" 2>/dev/null
  sleep 1

  xa=$(cpu_ns "$XVFB_PID")
  TITLE+=("$(cpu_over_window "$pid")")
  XTITLE+=("$(percent $(($(cpu_ns "$XVFB_PID") - xa)))")

  xdotool key 1
  sleep 6  # the get-ready countdown; then the first UFO is on its way
  xa=$(cpu_ns "$XVFB_PID")
  GAME+=("$(cpu_over_window "$pid")")
  XGAME+=("$(percent $(($(cpu_ns "$XVFB_PID") - xa)))")
  WAKES+=("$(waits_per_second "$pid")")

  # Three input misses (Q is no home-row letter), then the UFOs land.
  for _ in 1 2 3; do xdotool key q; sleep 1; done
  t0=$(date +%s)
  while ! title_shown "$win"; do
    kill -0 "$pid" 2>/dev/null || break
    [ $(($(date +%s) - t0)) -gt 150 ] && { echo "run $run: the game never ended" >&2; break; }
    sleep 1
  done
  HWM+=("$(awk -v k="$(hwm_kib "$pid")" 'BEGIN {printf "%.1f", k / 1024}')")

  xdotool key Escape
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  GAME_PID=""
  echo "run $run: start-up ${ms} ms, title ${TITLE[-1]}%, game ${GAME[-1]}%, ${WAKES[-1]} waits/s, VmHWM ${HWM[-1]} MiB" >&2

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
    TUXPLAY+=("$(cpu_over_window "$GAME_PID")")
    kill "$GAME_PID" 2>/dev/null
    wait "$GAME_PID" 2>/dev/null
    GAME_PID=""
    echo "run $run: Tux Typing: menu ${TUXMENU[-1]}%, in play ${TUXPLAY[-1]}%" >&2
  fi
done

TUX=0
[ ${#TUXPLAY[@]} -gt 0 ] && TUX=1
row() {  # name goal unit "typesaber values" ["tux values"]
  local name=$1 goal=$2 unit=$3 ours=$4 tux=${5:-}
  local t="-"
  [ -n "$tux" ] && t="$(echo "$tux" | median) $unit ($tux)"
  if [ "$TUX" = 1 ]; then
    printf '| %-44s | %-22s | %-26s | %-26s |\n' "$name" "$goal" "$(echo "$ours" | median) $unit ($ours)" "$t"
  else
    printf '| %-44s | %-22s | %-26s |\n' "$name" "$goal" "$(echo "$ours" | median) $unit ($ours)"
  fi
}
echo
echo "in a real window: $(date -u +%Y-%m-%d), $RUNS runs, $(nproc) cores ($(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)), SDL_AUDIODRIVER=$SDL_AUDIODRIVER, binary $BIN_GIVEN"
if [ "$TUX" = 1 ]; then
  printf '| %-44s | %-22s | %-26s | %-26s |\n' "measure" "goal" "typesaber: median (runs)" "Tux Typing: median (runs)"
  printf '|%s|%s|%s|%s|\n' "----------------------------------------------" "------------------------" "----------------------------" "----------------------------"
else
  printf '| %-44s | %-22s | %-26s |\n' "measure" "goal" "typesaber: median (runs)"
  printf '|%s|%s|%s|\n' "----------------------------------------------" "------------------------" "----------------------------"
fi
row "exec -> title screen drawn and presented" "<= 100 ms" ms "${STARTUP[*]}"
row "CPU, title screen waiting (${WINDOW_SECONDS} s)" "<= 0.2 %" % "${TITLE[*]}" "${TUXMENU[*]:-}"
row "CPU, game: UFOs flying (${WINDOW_SECONDS} s)" "<= 0.4 %, <= half the peer's" % "${GAME[*]}" "${TUXPLAY[*]:-}"
row "wake-ups a second in that game, no keys" "<= 20" "/s" "${WAKES[*]}"
row "peak resident memory (VmHWM) after a game" "-" MiB "${HWM[*]}"
row "X server CPU, title screen" "-" % "${XTITLE[*]}"
row "X server CPU, game" "-" % "${XGAME[*]}"
[ "$TUX" = 1 ] || echo "(Tux Typing is not installed at $TUXTYPE: its column is left out; apt-get install tuxtype)"
