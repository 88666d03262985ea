# Shared by the window tests: a private Xvfb, the program under test, and
# helpers to find its window and look at it. Source it; it sets a trap that
# ends everything it started.
#
# Each test runs the program under a name of its own (program_link): the
# single-instance lock is named after the program, so the lock of a game
# running elsewhere on the machine, or of another test, never interferes.

set -u

WT_NAME=$(basename "$0" .sh)
WT_TMP=$(mktemp -d "/tmp/${WT_NAME}.XXXXXX")
# Reachable (not readable) by the other users a test may run the program as.
chmod 0711 "$WT_TMP"
# The sanitized build's leak suppressions, where those users can read them
# too: the checkout they come from may be private to its owner.
if [[ ${LSAN_OPTIONS:-} =~ suppressions=([^:]+) ]] && [ -r "${BASH_REMATCH[1]}" ]; then
  cp "${BASH_REMATCH[1]}" "$WT_TMP/lsan.supp" && chmod 0644 "$WT_TMP/lsan.supp" &&
    export LSAN_OPTIONS="${LSAN_OPTIONS/suppressions=${BASH_REMATCH[1]}/suppressions=$WT_TMP/lsan.supp}"
fi
WT_XVFB_PID=""
WT_PIDS=()
WT_FAILED=0
WT_WATCH_PID=""
WT_REMOVE=()  # more to remove at the end, outside WT_TMP
WT_MARKS=0
# The lock's name follows the program's base name, which ends at its last
# dot: this one has none, and the shell's pid keeps it apart from any other
# test running now, in this suite or another.
WT_PROGRAM_NAME="typesaber-wt$$"

# The session's runtime directory plays no part in the lock; a private one
# keeps the developer's sound server and the like out of the tests.
export XDG_RUNTIME_DIR="$WT_TMP/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Deterministic and quiet, whatever sound the machine has: the beep goes to
# ALSA's null device, opened as a sound card is and heard nowhere. Under
# WT_NO_SOUND's configuration there is no device at all.
printf 'pcm.!default { type null }\n' >"$WT_TMP/alsa-null.conf"
export ALSA_CONFIG_PATH="$WT_TMP/alsa-null.conf"
WT_NO_SOUND="$WT_TMP/alsa-none.conf"
: >"$WT_NO_SOUND"
chmod 0644 "$ALSA_CONFIG_PATH" "$WT_NO_SOUND"
# The tests set the desktop's scale themselves where they need one.
unset GDK_SCALE
export LC_ALL=C.UTF-8

# The directory of a uid's lock files, by the rule the program follows:
# the runtime directory when private, else under the home the password
# database names when it is the user's, else in /tmp.
lock_dir_of() {
  local d="/run/user/$1" home machine
  if [ -d "$d" ] && [ ! -L "$d" ] && [ "$(stat -c %u "$d")" = "$1" ] &&
    [ $((0$(stat -c %a "$d") & 022)) -eq 0 ]; then
    echo "$d"
    return
  fi
  home=$(getent passwd "$1" | cut -d: -f6)
  if [ "${home:0:1}" = / ] && [ -d "$home" ] && [ "$(stat -L -c %u "$home")" = "$1" ]; then
    machine=$(printf '%s' "$(uname -n)" | tr -c 'A-Za-z0-9._-' '_')
    case "$machine" in "" | . | ..) machine=localhost ;; esac
    echo "$home/.cache/typesaber-$machine"
  else
    echo "/tmp/typesaber-$1"
  fi
}

wt_cleanup() {
  local p
  # A program a test stopped takes its SIGTERM only once continued.
  for p in "${WT_PIDS[@]}"; do kill "$p" 2>/dev/null && kill -CONT "$p" 2>/dev/null; done
  for p in "${WT_PIDS[@]}"; do wait "$p" 2>/dev/null; done
  # The lock file stays behind by design; these are of this test's own names
  # (its program's, and those made from it: "$WT_PROGRAM_NAME-...").
  rm -f "$(lock_dir_of "$(id -u)")/QKZW$WT_PROGRAM_NAME.lock" "$(lock_dir_of "$(id -u)")/QKZW$WT_PROGRAM_NAME-"*.lock
  [ "${#WT_REMOVE[@]}" -gt 0 ] && rm -rf "${WT_REMOVE[@]}"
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

# program_link BIN [NAME]: prints the path of a file called NAME
# (WT_PROGRAM_NAME unless given) that runs the program under that name. The
# program takes its name from the file the kernel ran, which a symbolic link
# would resolve to BIN's own: a hard link where the filesystem allows, a
# copy otherwise.
program_link() {
  local name=${2:-$WT_PROGRAM_NAME}
  mkdir -p -m 0755 "$WT_TMP/bin" || return 1
  rm -f "$WT_TMP/bin/$name"
  ln "$(realpath "$1")" "$WT_TMP/bin/$name" 2>/dev/null || cp "$(realpath "$1")" "$WT_TMP/bin/$name" || return 1
  echo "$WT_TMP/bin/$name"
}

# start_xvfb [WIDTH HEIGHT [FIRST [DEPTH]]]: starts Xvfb with a screen of that
# size (default 1024 x 768) and depth (default 24) on the first free display
# from :FIRST (default 91), replacing one this test started before, and
# exports DISPLAY; SCREEN_W and SCREEN_H are its size.
start_xvfb() {
  local width=${1:-1024} height=${2:-768} first=${3:-91} depth=${4:-24} n i
  if [ -n "$WT_XVFB_PID" ]; then
    kill "$WT_XVFB_PID" 2>/dev/null
    wait "$WT_XVFB_PID" 2>/dev/null
    WT_XVFB_PID=""
  fi
  for n in $(seq "$first" $((first + 69))); do
    [ -e "/tmp/.X$n-lock" ] && continue
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${width}x${height}x${depth}" -nolisten tcp -noreset >"$WT_TMP/xvfb.log" 2>&1 &
    WT_XVFB_PID=$!
    for i in $(seq 1 100); do
      # Ours only if it is still alive: one that lost the number exits.
      if ! kill -0 "$WT_XVFB_PID" 2>/dev/null; then break; fi
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && kill -0 "$WT_XVFB_PID" 2>/dev/null; then
        export DISPLAY=":$n"
        SCREEN_W=$width
        SCREEN_H=$height
        log "Xvfb ${width}x${height} on $DISPLAY"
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

# set_xft_dpi DPI: the desktop's Xft.dpi, as a desktop writes it into the
# root window's resources (empty: none).
set_xft_dpi() {
  if [ -n "$1" ]; then
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$1")"
  else
    xprop -root -remove RESOURCE_MANAGER 2>/dev/null || true
  fi
}

# centre SCREEN WINDOW: the window's corner as the game computes it, the
# half (screen - window) / 2 rounded to the even neighbour.
centre() {
  local twice=$(($1 - $2)) half
  half=$((twice / 2))
  if [ $((twice % 2)) -ne 0 ] && [ $((half % 2)) -ne 0 ]; then half=$((half + 1)); fi
  echo "$half"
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

# The caption as UTF-8 (_NET_WM_NAME).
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

# ended_within WHAT LIMIT_MS ENDTIMER_OUTPUT: the program, asked to end, was
# gone within LIMIT_MS with exit code 0 ($WT_RC, from wait_exit).
ended_within() {
  local what=$1 limit=$2 out=$3 ms
  case "$out" in
    "ended after "*)
      ms=${out#ended after }
      ms=${ms% ms}
      if awk -v m="$ms" -v d="$limit" 'BEGIN {exit !(m <= d)}'; then log "ok   $what: $out"
      else fail "$what: $out, more than $limit ms"; fi
      ;;
    *) fail "$what: $out" ;;
  esac
  [ "$WT_RC" = 0 ] || fail "$what: exit code $WT_RC, want 0"
}

# --- windows appearing: xmapwatch sees every top-level window made or mapped
# on the display, as a window manager would (see tests/tools/xmapwatch.cpp).
WT_MAPS="$WT_TMP/maps.log"

# start_mapwatch: starts watching; every later window shows up in $WT_MAPS.
start_mapwatch() {
  "$TOOLS/xmapwatch" >"$WT_MAPS" 2>"$WT_TMP/mapwatch.err" &
  WT_WATCH_PID=$!
  WT_PIDS+=("$WT_WATCH_PID")
  watching() { grep -q '^ready$' "$WT_MAPS"; }
  wait_until 10 watching || die "xmapwatch did not start: $(cat "$WT_TMP/mapwatch.err")"
}

# map_mark: waits until the watcher has reported everything the X server did
# up to now; sets WT_MARK to the mark's number.
map_mark() {
  WT_MARKS=$((WT_MARKS + 1))
  kill -USR1 "$WT_WATCH_PID" || die "xmapwatch is gone"
  marked() { grep -q "^mark $WT_MARKS\$" "$WT_MAPS"; }
  wait_until 10 marked || die "xmapwatch never reported mark $WT_MARKS"
  WT_MARK=$WT_MARKS
}

# maps_between A B: the "map" lines the watcher reported between marks A and B.
maps_between() {
  awk -v a="mark $1" -v b="mark $2" '$0 == a {on = 1; next} $0 == b {on = 0} on && /^map /' "$WT_MAPS"
}

# mapped_by PID: true once the watcher has seen a window of PID mapped.
mapped_by() { grep -q "^map 0x[0-9a-f]* pid=$1 " "$WT_MAPS"; }

# screenshot FILE: the whole screen as PNG.
screenshot() {
  import -window root "$1" 2>/dev/null || { xwd -root -silent | convert xwd:- "$1"; }
}

# pixel_of FILE X Y: prints "r,g,b" of one pixel.
pixel_of() {
  convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:
}

# window_shot W BASE: the window's client area as BASE.png and BASE.ppm. The
# window's place is read before and after the screenshot: a window that moved
# meanwhile (a program centring itself) is shot again.
window_shot() {
  local g after x y w h try
  for try in 1 2 3 4 5; do
    g=$(geometry_of "$1")
    screenshot "$WT_TMP/root.png" || return 1
    after=$(geometry_of "$1")
    [ "$g" = "$after" ] && break
  done
  [ "$g" = "$after" ] || return 1
  read -r x y w h <<<"$g"
  convert "$WT_TMP/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$2.png" &&
    convert "$2.png" "$2.ppm"
}

# shot_matches W EXPECTED: window W's client area is every pixel the picture
# EXPECTED; DIFFERING is how many pixels differ, the shot is $WT_TMP/shot.png.
# For wait_until: a window is drawn once it is mapped.
shot_matches() {
  window_shot "$1" "$WT_TMP/shot" &&
    DIFFERING=$(compare -metric AE "$WT_TMP/shot.png" "$2" null: 2>&1) && [ "$DIFFERING" = 0 ]
}

# check_box W WHAT TEXT ROOM_W ROOM_H [K]: the program's own box W, for TEXT
# on a monitor of ROOM_W x ROOM_H at the screen's corner at scale K (1
# unless given): its size, its place in the middle of the monitor and every
# pixel against the reference rendering of TEXT (boxref: $TOOLS), each of
# its pixels K x K.
check_box() {
  local w=$1 what=$2 text=$3 sw=$4 sh=$5 k=${6:-1} ref x y gw gh
  ref=$("$TOOLS/boxref" "$WT_TMP/reference.ppm" $((sw / k)) $((sh / k)) error "$text") || { fail "$what: boxref failed"; return; }
  read -r BOX_W BOX_H BUTTON_X BUTTON_Y BUTTON_W BUTTON_H <<<"$ref"
  BOX_W=$((BOX_W * k)) BOX_H=$((BOX_H * k))
  convert "$WT_TMP/reference.ppm" -sample "$((100 * k))%" "$WT_TMP/expected.ppm" || { fail "$what: convert failed"; return; }
  read -r x y gw gh <<<"$(geometry_of "$w")"
  if [ "$gw $gh" = "$BOX_W $BOX_H" ]; then log "ok   $what: $gw x $gh, sized to its text"; else fail "$what: $gw x $gh, want $BOX_W x $BOX_H"; fi
  if [ "$x $y" = "$(((sw - BOX_W) / 2)) $(((sh - BOX_H) / 2))" ]; then
    log "ok   $what: centred at $x,$y"
  else
    fail "$what: at $x,$y, want $(((sw - BOX_W) / 2)),$(((sh - BOX_H) / 2))"
  fi
  [ "$gw" -le "$sw" ] || fail "$what: wider than the screen"
  # Drawn once it is mapped: poll until the picture is complete.
  DIFFERING=""
  if wait_until 10 shot_matches "$w" "$WT_TMP/expected.ppm"; then
    log "ok   $what: every pixel as the game's glyphs draw the expected text"
  else
    fail "$what: $DIFFERING pixels differ from the reference rendering"
    cp "$WT_TMP/shot.png" "/tmp/${WT_NAME}.$what.png" 2>/dev/null
  fi
}

# count_px FILE.ppm "x y w h r g b": pixels of that colour in the rectangle.
count_px() { "$TOOLS/pixcount" "$@"; }

# The game's screens in window $W's pixels, read straight from the X server
# (pixwait) until they show or the seconds given run out.
sees() { "$TOOLS/pixwait" "$W" "$1" "$2" $(($3 * 1000)) >/dev/null; }
title_shown() { sees "176 306 200 18 0 255 255" 150 "${1:-15}"; }  # the menu's last line
countdown_up() { sees "304 180 32 18 255 0 0" 20 10; }                # the red digit
ufo_shown() { sees "0 36 640 300 0 0 255" 20 15; }                   # a UFO's blue
flash_shown() { sees "0 0 640 432 255 255 255" 200000 10; }          # a game-over flash
large_text_shown() { sees "140 160 336 54 255 255 0" 500 10; }       # the game-over text

# The same screens in a shot of window W, kept as BASE.png and BASE.ppm for a
# test to look at further; true once they show. For wait_until.
# title_drawn W [BASE]: the menu's last line, drawn last: the shot that
# shows it shows the whole screen.
title_drawn() {
  local base=${2:-$WT_TMP/t}
  window_shot "$1" "$base" && [ "$(count_px "$base.ppm" "176 306 200 18 0 255 255")" -gt 150 ]
}
# countdown_shown W [BASE]: "ホームポジションに指を置いて！" in yellow from cell
# (27, 8), and the red full-width digit of the countdown at (38, 10).
countdown_shown() {
  local base=${2:-$WT_TMP/c}
  window_shot "$1" "$base" && [ "$(count_px "$base.ppm" "216 144 240 18 255 255 0")" -gt 300 ] &&
    [ "$(count_px "$base.ppm" "304 180 32 18 255 0 0")" -gt 20 ]
}
# closing_shown: the closing screen's white line in a shot of window $W, kept
# as $WT_TMP/closing.png.
closing_shown() {
  window_shot "$W" "$WT_TMP/closing" && [ "$(count_px "$WT_TMP/closing.ppm" "224 216 240 18 255 255 255")" -gt 300 ]
}
# The lanes' x, from the left.
LANE_X=(64 128 192 256 384 448 512 576)
# ufo_lane BASE: prints the first lane (1-8) whose column (laneX-8 ..
# laneX+24, above the rockets) holds a UFO in BASE.ppm: its blue window and
# red fins; star dots are never blue and only a few pixels each.
ufo_lane() {
  local i x
  for i in "${!LANE_X[@]}"; do
    x=$((LANE_X[i] - 8))
    if [ "$(count_px "$1.ppm" "$x 36 32 290 0 0 255")" -ge 20 ] &&
      [ "$(count_px "$1.ppm" "$x 36 32 290 255 0 0")" -ge 50 ]; then
      echo $((i + 1))
      return 0
    fi
  done
  return 1
}
