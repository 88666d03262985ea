#!/usr/bin/env bash
# The Windows program under wine beside the Linux program, in one run, each
# in a window on the same Xvfb (with openbox, as the Windows tests run):
#   - the .exe's size;
#   - start to title, warm (wine's server kept running, a first start
#     already made): launch -> the title's last line in the window's pixels,
#     polled every millisecond;
#   - CPU (all threads, /proc/PID/task/*/schedstat) while the title waits,
#     10 s, and during a game with nobody typing, 10 s: the program alone,
#     and for wine also its own processes of the prefix (wineserver,
#     services, explorer, ...);
#   - the main thread's wake-ups a second in that game (its voluntary
#     context switches: each wait that blocks, and under wine each round
#     trip to wine's server that waits for the answer).
# Each figure is taken RUNS times; the table shows every run and the median.
#
# Usage: bench/measure_windows.sh [build-win/typesaber.exe] [build/typesaber] [runs]
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
EXE=$(realpath "${1:-$HERE/../build-win/typesaber.exe}")
LINUX=$(realpath "${2:-$HERE/../build/typesaber}")
RUNS=${3:-3}
SECONDS_EACH=10
for f in "$EXE" "$LINUX"; do [ -f "$f" ] || { echo "no program at $f" >&2; exit 2; }; done
for tool in Xvfb openbox wine xdotool wmctrl python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

TMP=$(mktemp -d /tmp/measure_windows.XXXXXX)
export XDG_RUNTIME_DIR="$TMP/run" LC_ALL=C.UTF-8 ALSA_CONFIG_PATH="$HERE/alsa_null.conf"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
mkdir -m 0755 "$TMP/bin"
ln -s "$LINUX" "$TMP/bin/typesaber-bench$$"
export WINEPREFIX="${TYPESABER_WINEPREFIX:-$(dirname "$EXE")/wine}"
bash "$HERE/../scripts/wine_prefix.sh" "$WINEPREFIX" || exit 2
export WINEPREFIX=$(realpath "$WINEPREFIX") WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml,winedbg.exe=d"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wineserver -k 2>/dev/null
  rm -rf "$TMP"
  rm -f "/tmp/typesaber-$(id -u)/QKZWtypesaber-bench$$.lock" "/run/user/$(id -u)/QKZWtypesaber-bench$$.lock"
}
trap cleanup EXIT
wineserver -k 2>/dev/null

for n in $(seq 171 240); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$TMP/xvfb.log" 2>&1 &
  XVFB=$!
  sleep 0.5
  if kill -0 "$XVFB" 2>/dev/null && DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1; then
    export DISPLAY=":$n"
    PIDS+=("$XVFB")
    break
  fi
  kill "$XVFB" 2>/dev/null
done
[ -n "${DISPLAY:-}" ] || { echo "no free X display" >&2; exit 2; }
openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)
sleep 0.5

cpu_ns() {
  local total=0 t run p
  for p in "$@"; do
    for t in /proc/"$p"/task/*/schedstat; do
      read -r run _ <"$t" 2>/dev/null && total=$((total + run))
    done
  done
  echo "$total"
}
# wine's own processes of this prefix, the program left out.
wine_pids() {
  local p
  for p in $(pgrep -f 'wineserver|\.exe' 2>/dev/null); do
    [ "$p" = "$1" ] && continue
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
# The main thread's voluntary context switches so far.
main_switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$1/status" 2>/dev/null || echo 0; }
percent() { awk -v d="$1" -v s="$SECONDS_EACH" 'BEGIN {printf "%.3f", 100 * d / 1e9 / s}'; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR] = $1} END {if (NR % 2) print a[(NR + 1) / 2]; else printf "%.3f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# measure VAR_PROGRAM VAR_WINE PID: CPU over the window, of the program and
# of wine's processes that lasted the whole window.
measure() {
  local pid=$3 a b p wsum=0 s0 s1
  local -A wa
  s0=$(main_switches "$pid")
  a=$(cpu_ns "$pid")
  for p in $(wine_pids "$pid"); do wa[$p]=$(cpu_ns "$p"); done
  sleep "$SECONDS_EACH"
  b=$(cpu_ns "$pid")
  s1=$(main_switches "$pid")
  WAKES=$(awk -v d=$((s1 - s0)) -v s="$SECONDS_EACH" 'BEGIN {printf "%.1f", d / s}')
  for p in "${!wa[@]}"; do
    kill -0 "$p" 2>/dev/null && wsum=$((wsum + $(cpu_ns "$p") - wa[$p]))
  done
  printf -v "$1" '%s' "$(percent $((b - a)))"
  printf -v "$2" '%s' "$(percent "$wsum")"
}

# Starts a program, prints "<milliseconds> <pid> <window>" once the title's
# last line (cyan, cells 22.. of row 17) is in its window.
cat >"$TMP/launch.py" <<'PY'
import ctypes, ctypes.util, subprocess, sys, time
X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
H = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
h = H(lambda d, e: 0)
X.XSetErrorHandler(h)
X.XOpenDisplay.restype = ctypes.c_void_p
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = ctypes.c_ulong
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
P = ctypes.POINTER
X.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, P(ctypes.c_ulong), P(ctypes.c_ulong),
                         P(P(ctypes.c_ulong)), P(ctypes.c_uint)]
X.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                 ctypes.c_int, ctypes.c_ulong, P(ctypes.c_ulong), P(ctypes.c_int),
                                 P(ctypes.c_ulong), P(ctypes.c_ulong), P(ctypes.c_void_p)]
X.XFree.argtypes = [ctypes.c_void_p]
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", P(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
X.XGetImage.restype = P(XImage)
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
d = X.XOpenDisplay(None)
root = X.XDefaultRootWindow(d)
pid_atom = X.XInternAtom(d, b"_NET_WM_PID", 0)

def windows_of(w, pid, out):
    r, p, kids, n = ctypes.c_ulong(), ctypes.c_ulong(), P(ctypes.c_ulong)(), ctypes.c_uint()
    if not X.XQueryTree(d, w, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        return
    for i in range(n.value):
        k = kids[i]
        t, f, items, after, prop = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if X.XGetWindowProperty(d, k, pid_atom, 0, 1, 0, 6, ctypes.byref(t), ctypes.byref(f), ctypes.byref(items),
                                ctypes.byref(after), ctypes.byref(prop)) == 0 and prop.value:
            if items.value == 1 and ctypes.cast(prop, P(ctypes.c_ulong))[0] == pid:
                out.append(k)
            X.XFree(prop)
        windows_of(k, pid, out)  # under a window manager the client sits in its frame
    if kids:
        X.XFree(kids)

def cyan(w):
    img = X.XGetImage(d, w, 176, 306, 200, 18, 0xFFFFFFFF, 2)
    if not img:
        return 0
    im = img.contents
    n = 0
    if im.bits_per_pixel == 32 and im.width == 200:
        buf = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        for y in range(im.height):
            line = buf[y * im.bytes_per_line:y * im.bytes_per_line + 800]
            n += sum(1 for x in range(0, 800, 4) if line[x:x + 3] == b"\xff\xff\x00")
    X.XFree(im.data)
    X.XFree(img)
    return n

t0 = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
while time.monotonic() - t0 < 20:
    if child.poll() is not None:
        break
    found = []
    windows_of(root, child.pid, found)
    for w in found:
        if cyan(w) > 150:
            print("%.1f" % ((time.monotonic() - t0) * 1000), child.pid, w)
            sys.exit(0)
    time.sleep(0.001)
print("-1", child.pid, 0)
sys.exit(1)
PY

# run_one NAME command...: one start, title idle, game; appends to NAME_*.
run_one() {
  local name=$1 ms pid win prog wn
  shift
  read -r ms pid win < <(python3 "$TMP/launch.py" "$@")
  PIDS+=("$pid")
  [ "$ms" != -1 ] || { echo "$name: the title screen never appeared" >&2; exit 1; }
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || xdotool windowfocus --sync "$win" >/dev/null 2>&1
  sleep 1
  measure prog wn "$pid"
  eval "${name}_START+=(\"$ms\") ${name}_TITLE+=(\"$prog\") ${name}_TITLEWINE+=(\"$wn\")"
  xdotool key 1
  sleep 6
  measure prog wn "$pid"
  eval "${name}_GAME+=(\"$prog\") ${name}_GAMEWINE+=(\"$wn\") ${name}_WAKES+=(\"$WAKES\")"
  wmctrl -i -c "$win"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill "$pid" 2>/dev/null
  echo "$name: start ${ms} ms, title $(eval echo "\${${name}_TITLE[-1]}")%, game $(eval echo "\${${name}_GAME[-1]}")%" >&2
}

declare -a WIN_START WIN_TITLE WIN_TITLEWINE WIN_GAME WIN_GAMEWINE WIN_WAKES LIN_START LIN_TITLE LIN_TITLEWINE LIN_GAME \
  LIN_GAMEWINE LIN_WAKES
# Warm: wine's server stays, and one start has read everything once.
wineserver -p
read -r _ warm _ < <(python3 "$TMP/launch.py" wine "$EXE")
[ -n "$warm" ] && kill "$warm" 2>/dev/null
sleep 1
for run in $(seq 1 "$RUNS"); do
  run_one WIN wine "$EXE"
  run_one LIN "$TMP/bin/typesaber-bench$$"
done

row() {
  local linux="-"
  [ -n "$3" ] && linux="$(echo "$3" | median) $4 ($3)"
  printf '| %-40s | %-28s | %-28s |\n' "$1" "$(echo "$2" | median) $4 ($2)" "$linux"
}
echo
echo "Windows .exe under wine $(wine --version 2>/dev/null) beside the Linux build: $(date -u +%Y-%m-%d), $RUNS runs," \
     "$(nproc) cores ($(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo))"
echo "$(basename "$EXE"): $(stat -c %s "$EXE") bytes"
printf '| %-40s | %-28s | %-28s |\n' "measure" "typesaber.exe under wine" "Linux build"
printf '|%s|%s|%s|\n' "------------------------------------------" "------------------------------" "------------------------------"
row "start -> title drawn (warm)" "${WIN_START[*]}" "${LIN_START[*]}" ms
row "CPU, title waiting (${SECONDS_EACH} s), the program" "${WIN_TITLE[*]}" "${LIN_TITLE[*]}" %
row "CPU, title waiting, wine's own processes" "${WIN_TITLEWINE[*]}" "" %
row "CPU, game: UFOs flying, the program" "${WIN_GAME[*]}" "${LIN_GAME[*]}" %
row "CPU, game, wine's own processes" "${WIN_GAMEWINE[*]}" "" %
row "game: main thread's wake-ups a second" "${WIN_WAKES[*]}" "${LIN_WAKES[*]}" /s
ratio() { awk -v a="$(echo "$1" | median)" -v b="$(echo "$2" | median)" 'BEGIN {if (b > 0) printf "%.2fx", a / b; else print "-"}'; }
echo "the .exe against the Linux build, medians: CPU in a game $(ratio "${WIN_GAME[*]}" "${LIN_GAME[*]}")," \
     "main-thread wake-ups $(ratio "${WIN_WAKES[*]}" "${LIN_WAKES[*]}")"
