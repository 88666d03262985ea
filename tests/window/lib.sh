# Shared by the window tests: a private Xvfb, the program under test, and
# helpers to find its window and look at it. Source it; it sets a trap that
# ends everything it started.
#
# Each test runs with its own runtime directory, so the single-instance lock
# of a game running elsewhere on the machine never interferes.

set -u

WT_NAME=$(basename "$0" .sh)
WT_TMP=$(mktemp -d "/tmp/${WT_NAME}.XXXXXX")
WT_XVFB_PID=""
WT_PIDS=()
WT_FAILED=0

export XDG_RUNTIME_DIR="$WT_TMP/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Deterministic and quiet: the beep drains in real time, no sound card needed.
export SDL_AUDIODRIVER=dummy
# The tests set the desktop's scale themselves where they need one.
unset GDK_SCALE
export LC_ALL=C.UTF-8

wt_cleanup() {
  local p
  for p in "${WT_PIDS[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${WT_PIDS[@]}"; do wait "$p" 2>/dev/null; done
  if [ -n "$WT_XVFB_PID" ]; then
    kill "$WT_XVFB_PID" 2>/dev/null
    wait "$WT_XVFB_PID" 2>/dev/null
  fi
  rm -rf "$WT_TMP"
}
trap wt_cleanup EXIT

log() { echo "[$WT_NAME] $*"; }
fail() {
  echo "[$WT_NAME] FAIL: $*" >&2
  WT_FAILED=1
}
die() {
  echo "[$WT_NAME] FAIL: $*" >&2
  exit 1
}
finish() {
  if [ "$WT_FAILED" -ne 0 ]; then
    echo "[$WT_NAME] some checks failed" >&2
    exit 1
  fi
  log "all checks passed"
  exit 0
}

# Starts Xvfb on the first free display from :91 and exports DISPLAY.
start_xvfb() {
  local n i
  for n in $(seq 91 160); do
    [ -e "/tmp/.X$n-lock" ] && continue
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$WT_TMP/xvfb.log" 2>&1 &
    WT_XVFB_PID=$!
    for i in $(seq 1 100); do
      # Ours only if it is still alive: one that lost the number exits.
      if ! kill -0 "$WT_XVFB_PID" 2>/dev/null; then break; fi
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && kill -0 "$WT_XVFB_PID" 2>/dev/null; then
        export DISPLAY=":$n"
        log "Xvfb on $DISPLAY"
        return 0
      fi
      sleep 0.05
    done
    kill "$WT_XVFB_PID" 2>/dev/null
    wait "$WT_XVFB_PID" 2>/dev/null
    WT_XVFB_PID=""
  done
  die "no free X display"
}

# Starts a program in the background: start_program VAR out err cmd args...
# sets VAR to its pid.
start_program() {
  local var=$1 out=$2 err=$3
  shift 3
  "$@" >"$out" 2>"$err" &
  local pid=$!
  WT_PIDS+=("$pid")
  printf -v "$var" '%s' "$pid"
}

now_ms() { date +%s%3N; }

# window_of_pid PID [seconds]: prints the id of the program's visible window.
window_of_pid() {
  local pid=$1 limit=${2:-10} end w
  end=$(($(now_ms) + limit * 1000))
  while [ "$(now_ms)" -lt "$end" ]; do
    w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# The caption as UTF-8 (SDL writes _NET_WM_NAME properly).
caption_of() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p'
}

# geometry_of W: prints "x y width height" of the client area on the screen.
geometry_of() {
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2}
    END {print x, y, w, h}'
}

# wait_until SECONDS command...: polls until the command succeeds.
wait_until() {
  local limit=$1 end
  shift
  end=$(($(now_ms) + limit * 1000))
  while [ "$(now_ms)" -lt "$end" ]; do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  "$@"
}

# wait_exit PID SECONDS: waits for the program to end and sets WT_RC to its
# exit code, or to "timeout" (and kills it) when it does not end in time.
# Not to be called in $(...): only this shell can wait for its children.
wait_exit() {
  local pid=$1 limit=$2 end
  end=$(($(now_ms) + limit * 1000))
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$(now_ms)" -ge "$end" ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      WT_RC=timeout
      return 1
    fi
    sleep 0.02
  done
  wait "$pid"
  WT_RC=$?
}

# screenshot FILE: the whole screen as PNG.
screenshot() {
  import -window root "$1" 2>/dev/null || { xwd -root -silent | convert xwd:- "$1"; }
}

# pixel_of FILE X Y: prints "r,g,b" of one pixel.
pixel_of() {
  convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:
}

# window_shot W BASE: the window's client area as BASE.png and BASE.ppm.
window_shot() {
  local g x y w h
  g=$(geometry_of "$1")
  read -r x y w h <<<"$g"
  screenshot "$WT_TMP/root.png" || return 1
  convert "$WT_TMP/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$2.png" &&
    convert "$2.png" "$2.ppm"
}

# count_px FILE.ppm "x y w h r g b": pixels of that colour in the rectangle.
count_px() { "$TOOLS/pixcount" "$@"; }
