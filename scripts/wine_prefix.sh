#!/usr/bin/env bash
# Makes the wine prefix DIR that the Windows tests run in, once: wineboot,
# then the settings that keep wine quiet and cheap (no joystick polling, no
# menu entries or Mono/Gecko prompts, no debugger dialog on a crash) and a
# Japanese font for message boxes. Does nothing when DIR is already made;
# copies started at once wait for the first.
#   bash scripts/wine_prefix.sh DIR
set -euo pipefail
dir=${1:?usage: wine_prefix.sh DIR}
mkdir -p "$dir"
dir=$(realpath "$dir")
ready="$dir/.typesaber-prefix"
[ -f "$ready" ] && exit 0
command -v wine >/dev/null || { echo "$0: wine is not installed (bash scripts/setup.sh test)" >&2; exit 1; }

exec 9>"$dir.lock"
flock 9
[ -f "$ready" ] && exit 0

export WINEPREFIX="$dir" WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml,winedbg.exe=d"
# wineboot says it created the configuration directory, and more.
wineboot --init >"$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }
reg="$dir/typesaber.reg"
cat >"$reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\winebus]
"Enable SDL"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS UI Gothic"="IPAGothic"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\DllOverrides]
"winemenubuilder.exe"=""
"mscoree"=""
"mshtml"=""
"winedbg.exe"=""
REG
wine regedit /S "$reg" >>"$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }
# The registry reaches the disk when the prefix's server ends.
wineserver -w || true
touch "$ready"
