# Shared by the Windows window tests: the Linux window tests' helpers
# (tests/window/lib.sh: a private Xvfb, shots, pixel counts, waits), with
# openbox as the window manager and the Windows program under wine in the
# prefix of the Windows tests. Source it with the test's arguments:
#   test_*.sh <build-win dir> <native build/tests dir> <web_reference>
source "$(dirname "${BASH_SOURCE[0]}")/../window/lib.sh"

WIN_BUILD=$(realpath "${1:?build-win dir}")
TOOLS=${2:?native build/tests dir}
REFERENCE=${3:?path to web_reference}
GAME_EXE="$WIN_BUILD/typesaber.exe"
WIN_TOOLS="$WIN_BUILD/tests/windows"
SHOTS="$TOOLS/screenshots/windows"
mkdir -p "$SHOTS"
for t in wine openbox wmctrl; do
  command -v "$t" >/dev/null || { echo "[$WT_NAME] SKIP: $t is not installed" >&2; exit 77; }
done
[ -f "$GAME_EXE" ] || die "no $GAME_EXE (bash scripts/windows.sh builds it)"

export WINEPREFIX="${TYPESABER_WINEPREFIX:-$WIN_BUILD/wine}"
bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine_prefix.sh" "$WINEPREFIX" || die "no wine prefix"
export WINEPREFIX=$(realpath "$WINEPREFIX")
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml,winedbg.exe=d"
WIN_OPENBOX_PID=""

# Wine's services outlive the programs and hold the display they started
# on: each test starts and ends with none running in the prefix.
wineserver -k 2>/dev/null

# The Windows version wine reports, per prefix (TYPESABER_WINE_VERSION,
# win10 unless told): every test sets it, so a win7 run leaves nothing behind.
WIN_VERSION=${TYPESABER_WINE_VERSION:-win10}
set_wine_version() {
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine]\n"Version"="%s"\n' "$1" >"$WT_TMP/version.reg"
  # And the window manager draws the frames, unless a test says otherwise (wine_frames).
  printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"=-\n' >>"$WT_TMP/version.reg"
  wine regedit /S "$WT_TMP/version.reg" >/dev/null 2>&1
}
# wine_frames: wine draws the windows' frames itself (no window manager's
# frame), so that a drag of the caption runs Windows' own modal move loop.
wine_frames() {
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="N"\n' >"$WT_TMP/frames.reg"
  wine regedit /S "$WT_TMP/frames.reg" >/dev/null 2>&1
}
set_wine_version "$WIN_VERSION" || die "cannot set wine's Windows version to $WIN_VERSION"
if [ "$WIN_VERSION" != win10 ]; then
  # What a program is told, so that a run meant for Windows 7 is one.
  WIN_REPORTED=$(wine "$WIN_TOOLS/winversion.exe" 2>/dev/null | tr -d '\r')
  case "$WIN_VERSION:$WIN_REPORTED" in
    win7:6.1.*) log "wine set to $WIN_VERSION: programs are told Windows $WIN_REPORTED" ;;
    win7:*) die "wine set to win7, but programs are told Windows '$WIN_REPORTED'" ;;
    *) log "wine set to $WIN_VERSION: programs are told Windows $WIN_REPORTED" ;;
  esac
fi
win_cleanup() {
  wineserver -k 2>/dev/null
  [ -n "$WIN_OPENBOX_PID" ] && kill "$WIN_OPENBOX_PID" 2>/dev/null && wait "$WIN_OPENBOX_PID" 2>/dev/null
  wt_cleanup
}
trap win_cleanup EXIT

# set_dpi DPI: the display scale, the prefix's LogPixels. A test that sets
# it puts 96 back at its end: trap 'set_dpi 96; win_cleanup' EXIT.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 &&
    wineserver -w
}

# start_desktop [WIDTH HEIGHT]: Xvfb with openbox on it. With WIN_BARE_KEYS=1
# openbox binds no key of its own, so that Alt+F4 and Alt+Space reach the
# program as Windows gives them (WM_SYSKEYDOWN), not as openbox's close.
start_desktop() {
  [ -n "$WIN_OPENBOX_PID" ] && kill "$WIN_OPENBOX_PID" 2>/dev/null && wait "$WIN_OPENBOX_PID" 2>/dev/null
  start_xvfb "$@"
  local config=()
  if [ "${WIN_BARE_KEYS:-0}" = 1 ]; then
    cat >"$WT_TMP/openbox-rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><chainQuitKey>C-g</chainQuitKey></keyboard>
</openbox_config>
XML
    config=(--config-file "$WT_TMP/openbox-rc.xml")
  fi
  openbox --sm-disable "${config[@]}" >"$WT_TMP/openbox.log" 2>&1 &
  WIN_OPENBOX_PID=$!
  wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_until 10 wm_ready || die "openbox did not start: $(cat "$WT_TMP/openbox.log")"
}

# start_wine VAR out err PROGRAM.exe [args...]: starts it under wine.
start_wine() {
  local var=$1 out=$2 err=$3
  shift 3
  start_program "$var" "$out" "$err" wine "$@"
}

# window_named TEXT [seconds]: the visible window whose name holds TEXT
# (ASCII: xdotool reads WM_NAME).
window_named() {
  local text=$1 limit=${2:-15} end w
  end=$(($(now_ms) + limit * 1000))
  while [ "$(now_ms)" -lt "$end" ]; do
    w=$(xdotool search --onlyvisible --name "$text" 2>/dev/null | head -n 1)
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# The game's window: its caption ends in "by ミナモ舎".
GAME_CAPTION='タイプセイバーＶｅｒ2002.1.5　by ミナモ舎'
game_window() { window_named '2002.1.5' "${1:-20}"; }

# The title screen as the headless host draws it, as BASE.png.
reference_title() {
  "$REFERENCE" title "$WT_TMP/title.rgba" || return 1
  convert -size 640x432 -depth 8 "rgba:$WT_TMP/title.rgba" -alpha off "$1.png"
}

# differing_pixels A.png B.png: how many pixels differ.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1; }

# focus W: gives the window the keyboard.
# A window wine has just mapped may refuse it for a while, the longer the
# busier the machine: tried again.
focus_once() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1; }
focus() { wait_until 20 focus_once "$1"; }
