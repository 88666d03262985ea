#!/usr/bin/env bash
# Measures the real program in a real window, under an Xvfb of its own:
#   - start-up: launch -> the title screen fully drawn and presented (its last
#     line seen in the window's pixels, polled every millisecond);
#   - CPU (utime + stime from /proc, all threads) while the title screen waits
#     for a key, 10 s;
#   - CPU during a game driven by xdotool (key "1", then the UFOs fly, the
#     flames flicker), 10 s; afterwards three wrong letters (beams, input
#     misses) and the UFOs land until the game is over;
#   - peak resident memory (VmHWM) once that whole game is over;
#   - the X server's CPU over the same two windows, for comparison.
# Each figure is taken RUNS times; the table shows every run and the median.
#
# Usage: bench/measure_window.sh [path/to/typesaber] [runs]
#   default binary: build-perf/typesaber next to this script's folder, 3 runs.
# Environment: SDL_AUDIODRIVER is passed through (unset: the machine's own
# audio; "dummy" adds SDL's audio thread, as a sound card would).
# Needs Xvfb, xdotool, python3 (for the pixel polling, through libX11).
set -u

HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${1:-$HERE/../build-perf/typesaber}
RUNS=${2:-3}
WINDOW_SECONDS=10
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
ln -s "$(realpath "$BIN")" "$TMP/bin/typesaber-bench$$"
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
  rm -f "/tmp/typesaber-$(id -u)/QKZWtypesaber-bench$$.lock" "/run/user/$(id -u)/QKZWtypesaber-bench$$.lock"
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
TICK=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
hwm_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
percent() { awk -v d="$1" -v t="$TICK" -v s="$WINDOW_SECONDS" 'BEGIN {printf "%.2f", 100 * d / t / s}'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print a[(NR + 1) / 2]; else printf "%.2f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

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
declare -a STARTUP TITLE GAME HWM XTITLE XGAME GAMEEND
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

  a=$(cpu_ticks "$pid"); xa=$(cpu_ticks "$XVFB_PID")
  sleep "$WINDOW_SECONDS"
  b=$(cpu_ticks "$pid"); xb=$(cpu_ticks "$XVFB_PID")
  TITLE+=("$(percent $((b - a)))"); XTITLE+=("$(percent $((xb - xa)))")

  xdotool key 1
  sleep 6  # the get-ready countdown; then the first UFO is on its way
  a=$(cpu_ticks "$pid"); xa=$(cpu_ticks "$XVFB_PID")
  sleep "$WINDOW_SECONDS"
  b=$(cpu_ticks "$pid"); xb=$(cpu_ticks "$XVFB_PID")
  GAME+=("$(percent $((b - a)))"); XGAME+=("$(percent $((xb - xa)))")

  # Three input misses (Q is no home-row letter), then the UFOs land.
  for _ in 1 2 3; do xdotool key q; sleep 1; done
  t0=$(date +%s)
  sleep 20
  while ! title_shown "$win"; do
    kill -0 "$pid" 2>/dev/null || break
    [ $(($(date +%s) - t0)) -gt 150 ] && { echo "run $run: the game never ended" >&2; break; }
    sleep 1
  done
  GAMEEND+=("$(($(date +%s) - t0 + 19))")  # 6 + 10 + 3 s before t0
  HWM+=("$(awk -v k="$(hwm_kib "$pid")" 'BEGIN {printf "%.1f", k / 1024}')")

  xdotool key Escape
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  GAME_PID=""
  echo "run $run: start-up ${ms} ms, title ${TITLE[-1]}%, game ${GAME[-1]}%, VmHWM ${HWM[-1]} MiB" >&2
done

row() {  # name goal unit values...
  local name=$1 goal=$2 unit=$3
  shift 3
  printf '| %-46s | %-10s | %8s | %s |\n' "$name" "$goal" "$(echo "$@" | median) $unit" "$*"
}
echo
echo "typesaber in a real window: $(date -u +%Y-%m-%d), $RUNS runs, $(nproc) cores, ${SDL_AUDIODRIVER:+SDL_AUDIODRIVER=$SDL_AUDIODRIVER, }binary $BIN_GIVEN"
printf '| %-46s | %-10s | %8s | %s |\n' "measure" "goal" "median" "runs"
printf '|%s|%s|%s|%s|\n' "------------------------------------------------" "------------" "----------" "------"
row "launch -> title screen drawn and presented" "<= 200 ms" ms "${STARTUP[@]}"
row "CPU, title screen waiting (${WINDOW_SECONDS} s)" "<= 0.5 %" % "${TITLE[@]}"
row "CPU, game: UFOs flying, flames (${WINDOW_SECONDS} s)" "<= 1.0 %" % "${GAME[@]}"
row "peak resident memory (VmHWM) after a game" "<= 30 MB" MiB "${HWM[@]}"
row "X server CPU, title screen" "-" % "${XTITLE[@]}"
row "X server CPU, game" "-" % "${XGAME[@]}"
row "key 1 -> title screen again (game over)" "-" s "${GAMEEND[@]}"
