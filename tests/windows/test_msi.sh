#!/usr/bin/env bash
# The installer under wine: typesaber-VERSION-x64.msi, made from the given
# typesaber.exe by scripts/windows_package.sh, installed and removed silently
# the way a school's administrator does it (msiexec /qn).
#
#   test_msi.sh EXE [WORKDIR]
#
# Checks:
#   - a silent install puts the program, README, LICENSE and the IPA licence
#     into Program Files\TypeSaber, one Start-menu shortcut 「タイプセイバー」,
#     and the entry in "Apps and features" (タイプセイバー, ミナモ舎, the
#     product version, the icon, the folder, the size);
#   - the program started through that shortcut reaches its window, captioned
#     as the game captions it, from the installed copy; a close ends it;
#   - a silent uninstall leaves nothing behind: no file, no shortcut, no
#     registry key naming the product;
#   - a newer version installed over an older one replaces it (one entry, the
#     new version), an older one over a newer one is refused and changes
#     nothing, and the uninstall after the upgrade again leaves nothing;
#   - the upgrade while the older version's game is running: msiexec's exit
#     code, whether the game goes on, which program is then installed (wine
#     has no Restart Manager to close the game, as Windows does in a silent
#     install: the file in use is replaced at wine's restart, as on Windows
#     with MSIRESTARTMANAGERCONTROL=Disable);
#   - the uninstall by product code, as an administrator does it with no
#     .msi at hand.
# The wine prefix is WORKDIR/wine-msi (made once, reused; remade when a run
# before left something in it), or a fresh one in a scratch directory.
# Exit 77 (skipped) only when wine or wixl is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 EXE [WORKDIR]" >&2
  exit 2
fi
for tool in wine wixl; do
  if ! command -v "$tool" >/dev/null; then
    echo "[test_msi] SKIP: $tool is not installed (bash scripts/setup.sh installs it)"
    exit 77
  fi
done
exe=$(realpath "$1")
# shellcheck source=../window/lib.sh
source "$root/tests/window/lib.sh"
[ -f "$exe" ] || die "no program at $1"
for tool in msiinfo xdotool xprop wmctrl openbox python3; do
  command -v "$tool" >/dev/null || die "$tool is not installed (bash scripts/setup.sh installs it)"
done

version=$(sed -n 's/^project(typesaber VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
IFS=. read -r major minor patch <<<"$version"
if [ "$patch" -gt 0 ]; then older="$major.$minor.$((patch - 1))"
elif [ "$minor" -gt 0 ]; then older="$major.$((minor - 1)).0"
else older="$((major - 1)).0.0"; fi
caption="タイプセイバーＶｅｒ$version　by ミナモ舎"
# Windows Installer's version of the program's X.Y.Z: (X-2000).Y.Z.
product_version() { IFS=. read -r x y z <<<"$1"; echo "$((x - 2000)).$y.$z"; }

# --- the wine prefix -----------------------------------------------------------
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
if [ $# -eq 2 ]; then
  mkdir -p "$2" || die "cannot make $2"
  WINEPREFIX="$(realpath "$2")/wine-msi"
  export WINEPREFIX
else
  export WINEPREFIX="$WT_TMP/wine-msi"
fi
drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/TypeSaber"
shortcut_dirs=("$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
               "$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
lnk_name="タイプセイバー.lnk"

make_prefix() {
  if [ -f "$root/scripts/wine_prefix.sh" ]; then
    bash "$root/scripts/wine_prefix.sh" "$WINEPREFIX" >"$WT_TMP/prefix.log" 2>&1
  else
    wineboot --init >"$WT_TMP/prefix.log" 2>&1 && wineserver -w
  fi || die "the wine prefix could not be made: $(tail -n 5 "$WT_TMP/prefix.log")"
}
leftovers() {
  [ -e "$installed" ] && return 0
  local d
  for d in "${shortcut_dirs[@]}"; do [ -e "$d/$lnk_name" ] && return 0; done
  return 1
}
if [ -d "$WINEPREFIX" ] && leftovers; then
  log "a run before left TypeSaber in $WINEPREFIX: making the prefix again"
  wineserver -k 2>/dev/null
  rm -rf "$WINEPREFIX"
fi
# The shared maker is idempotent (and sets what the game's tests need); the
# plain wineboot only runs where there is no prefix yet.
if [ -f "$root/scripts/wine_prefix.sh" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then make_prefix; fi
trap 'wineserver -k 2>/dev/null; wt_cleanup' EXIT

# --- the packages ----------------------------------------------------------------
for v in "$version" "$older"; do
  bash "$root/scripts/windows_package.sh" --msi-only --version "$v" "$exe" "$WT_TMP/$v" \
    >"$WT_TMP/package-$v.log" 2>&1 || die "no .msi for $v: $(cat "$WT_TMP/package-$v.log")"
done
# The same version with another program in it: what the upgrade while the
# game runs installs, to tell which program is installed after it.
cp "$exe" "$WT_TMP/changed.exe"
printf 'x' >>"$WT_TMP/changed.exe"
bash "$root/scripts/windows_package.sh" --msi-only "$WT_TMP/changed.exe" "$WT_TMP/changed" \
  >"$WT_TMP/package-changed.log" 2>&1 || die "no changed .msi: $(cat "$WT_TMP/package-changed.log")"
changed_msi="$WT_TMP/changed/typesaber-$version-x64.msi"
python3 "$root/scripts/pe_resources.py" icon "$exe" "$WT_TMP/program.ico" || die "the program has no icon"
new_msi="$WT_TMP/$version/typesaber-$version-x64.msi"
old_msi="$WT_TMP/$older/typesaber-$older-x64.msi"
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" {print $2}'; }
new_code=$(product_code "$new_msi")
old_code=$(product_code "$old_msi")
upgrade_code=$(msiinfo export "$new_msi" Property | tr -d '\r' | awk -F'\t' '$1 == "UpgradeCode" {print $2}')
[ -n "$new_code" ] && [ -n "$old_code" ] && [ "$new_code" != "$old_code" ] ||
  die "the two versions need two product codes: '$new_code' '$old_code'"
log "version $version ($new_code), older $older ($old_code)"

# --- helpers -----------------------------------------------------------------------
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# msiexec ACTION MSI|CODE [--game-running]: msiexec ACTION ... /qn
# /norestart with a log, as the README tells an administrator; sets MSI_RC.
# Then waits for wine's services to end, unless the game is running (they
# would not end before it does).
msiexec_qn() {
  local log what=$2
  log="$WT_TMP/msiexec-$(basename "$2" .msi)-${1#/}.log"
  [ -f "$what" ] && what=$(winpath "$what")
  timeout 300 wine msiexec "$1" "$what" /qn /norestart /l*v "$(winpath "$log")" >/dev/null 2>&1
  MSI_RC=$?
  [ "${3:-}" = --game-running ] || wineserver -w
}

# reg_value KEY NAME: a registry value's data (a string, or a DWORD in
# decimal), or nothing; read from regedit's export, which keeps the
# Japanese that the console of `reg query` turns into question marks.
reg_value() {
  local out="$WT_TMP/value.reg" key=${1/#HKLM\\/HKEY_LOCAL_MACHINE\\}
  rm -f "$out"
  wine regedit /E "$(winpath "$out")" "$key" >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$out" 2>/dev/null | tr -d '\r' | python3 -c '
import sys
want = "\"%s\"=" % sys.argv[1]
for line in sys.stdin:
    if line.startswith(want):
        v = line[len(want):].rstrip("\n")
        if v.startswith("dword:"):
            print(int(v[6:], 16))
        else:
            print(v.strip("\"").replace("\\\\", "\\"))
        break' "$2"
}
has_key() { wine reg query "$1" >/dev/null 2>&1; }

# The one shortcut. Windows puts a per-machine package's in the programs menu
# of all users; wine 8 resolves ProgramMenuFolder to the installing user's
# menu even then (its msiexec log says so), so either place counts.
shortcut_path() {
  local d found=()
  for d in "${shortcut_dirs[@]}"; do [ -f "$d/$lnk_name" ] && found+=("$d/$lnk_name"); done
  [ ${#found[@]} -eq 1 ] && echo "${found[0]}"
}

# Every file and folder of drive C: but the temporary ones.
drive_listing() {
  (cd "$drive" && find . -path ./windows/temp -prune -o -path '*/AppData/Local/Temp' -prune -o -print) |
    LC_ALL=C sort
}

# The registry as text: HKLM and HKCU exported, UTF-16 made UTF-8.
registry_text() {
  local hive out
  for hive in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER; do
    out="$WT_TMP/$hive.reg"
    rm -f "$out"
    wine regedit /E "$(winpath "$out")" "$hive" >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$out" 2>/dev/null
  done
}

# A GUID as Windows Installer keeps it in the registry ("packed").
packed() {
  python3 -c 'import sys
g = sys.argv[1].strip("{}").replace("-", "").upper()
print(g[7::-1] + g[11:7:-1] + g[15:11:-1] + "".join(g[i + 1] + g[i] for i in range(16, 32, 2)))' "$1"
}

# check_installed VERSION CODE MSI [EXE]: the files, the shortcut and the entry.
check_installed() {
  local v=$1 code=$2 msi=$3 program=${4:-$exe} f key="$uninstall_key\\$2"
  cmp -s "$program" "$installed/typesaber.exe" || fail "$v: Program Files\\TypeSaber\\typesaber.exe is not the program"
  for f in README.txt LICENSE.txt IPA_Font_License_Agreement_v1.0.txt; do
    [ -s "$installed/$f" ] || fail "$v: $f is not installed"
  done
  grep -q "$v" "$installed/README.txt" || fail "$v: README.txt does not name version $v"
  grep -q 'MIT License' "$installed/LICENSE.txt" || fail "$v: LICENSE.txt is not the MIT licence"
  grep -q 'IPA Font License Agreement v1.0' "$installed/IPA_Font_License_Agreement_v1.0.txt" ||
    fail "$v: the IPA licence is not its text"
  local lnk
  lnk=$(shortcut_path) || fail "$v: not exactly one $lnk_name in the programs menu"
  [ -n "$lnk" ] && { iconv -f UTF-16LE -t UTF-8 "$lnk" 2>/dev/null; cat "$lnk"; } | tr -d '\0' |
    grep -qi 'Program Files\\TypeSaber\\typesaber.exe' || fail "$v: the shortcut does not point at the program"
  has_key "$key" || { fail "$v: no uninstall entry $key"; return; }
  [ "$(reg_value "$key" DisplayName)" = タイプセイバー ] || fail "$v: DisplayName '$(reg_value "$key" DisplayName)'"
  [ "$(reg_value "$key" Publisher)" = ミナモ舎 ] || fail "$v: Publisher '$(reg_value "$key" Publisher)'"
  [ "$(reg_value "$key" DisplayVersion)" = "$(product_version "$v")" ] ||
    fail "$v: DisplayVersion '$(reg_value "$key" DisplayVersion)', not $(product_version "$v")"
  [ "$(reg_value "$key" InstallLocation)" = 'C:\Program Files\TypeSaber\' ] ||
    fail "$v: InstallLocation '$(reg_value "$key" InstallLocation)'"
  # The size Windows shows as EstimatedSize; wine keeps ARPSIZE as "Size".
  local size
  size=$(reg_value "$key" Size)
  [[ "$size" =~ ^[0-9]+$ ]] && [ "$size" -gt 500 ] &&
    [ "$size" = "$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ARPSIZE" {print $2}')" ] ||
    fail "$v: the size '$size' is not the package's ARPSIZE"
  # "Apps and features" shows the icon Windows Installer registered with the
  # product, kept with its cached files: the program's own icon.
  local icon unix_icon
  icon=$(reg_value "HKLM\\Software\\Classes\\Installer\\Products\\$(packed "$code")" ProductIcon)
  unix_icon="$drive/${icon#C:\\}"
  unix_icon=${unix_icon//\\//}
  [[ "$icon" == C:\\* ]] && cmp -s "$unix_icon" "$WT_TMP/program.ico" ||
    fail "$v: the product icon '$icon' is not the program's icon"
}

# check_nothing_left WHEN: the drive as before the first install, and no key
# naming either product or their upgrade code.
check_nothing_left() {
  drive_listing >"$WT_TMP/after.txt"
  if ! cmp -s "$WT_TMP/before.txt" "$WT_TMP/after.txt"; then
    fail "$1: the uninstall left files behind: $(diff "$WT_TMP/before.txt" "$WT_TMP/after.txt" | grep '^[<>]' | head -n 10 | tr '\n' ' ')"
  fi
  local text code
  text=$(registry_text)
  grep -qF 'Microsoft\Windows\CurrentVersion\Uninstall' <<<"$text" ||
    fail "$1: the registry export holds no Uninstall key: the check could not see it"
  for code in "$new_code" "$old_code" "$upgrade_code"; do
    if grep -qiF -e "${code//[\{\}]/}" -e "$(packed "$code")" <<<"$text"; then
      fail "$1: the registry still names $code: $(grep -iF -e "${code//[\{\}]/}" -e "$(packed "$code")" <<<"$text" | head -n 3 | tr '\n' ' ')"
    fi
  done
  grep -qi 'TypeSaber' <<<"$text" && fail "$1: the registry still names TypeSaber: $(grep -i TypeSaber <<<"$text" | head -n 3 | tr '\n' ' ')"
  return 0
}

# The visible windows with the game's caption, each as "window pid".
game_windows() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [ "$(caption_of "$w")" = "$caption" ] || continue
    echo "$w $(xprop -id "$w" _NET_WM_PID 2>/dev/null | sed -n 's/.* = \([0-9]*\)$/\1/p')"
  done
}
installed_copy_window() {
  local w pid
  while read -r w pid; do
    [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null |
      grep -qi 'Program Files\\TypeSaber\\typesaber.exe' && { echo "$w $pid"; return 0; }
  done < <(game_windows)
  return 1
}

# --- the display --------------------------------------------------------------------
start_xvfb 1024 768 150
openbox --sm-disable >"$WT_TMP/openbox.log" 2>&1 &
WT_PIDS+=("$!")
wm_up() { wmctrl -m >/dev/null 2>&1; }
wait_until 10 wm_up || die "openbox did not start: $(cat "$WT_TMP/openbox.log")"

# --- 1. install, start, uninstall ----------------------------------------------------
wineserver -k 2>/dev/null
wineboot -u >/dev/null 2>&1
wineserver -w
# Windows Installer's own folder, which the first install makes, is there on
# every Windows: it belongs to the "before".
mkdir -p "$drive/windows/Installer"
drive_listing >"$WT_TMP/before.txt"
has_key "$uninstall_key\\$new_code" && die "TypeSaber is registered before any install"

msiexec_qn /i "$new_msi"
[ "$MSI_RC" -eq 0 ] || die "msiexec /i $version /qn exited $MSI_RC"
log "installed $version"
check_installed "$version" "$new_code" "$new_msi"

lnk=$(shortcut_path)
if [ -n "$lnk" ]; then
  lnk_win="C:\\${lnk#"$drive/"}"
  lnk_win=${lnk_win//\//\\}
  starter=""
  start_program starter "$WT_TMP/start.out" "$WT_TMP/start.err" wine start "$lnk_win"
  if wait_until 60 installed_copy_window >/dev/null; then
    read -r win pid < <(installed_copy_window)
    log "the installed program reached its window $win (pid $pid) through the shortcut"
    wmctrl -i -c "$win"
    gone() { ! kill -0 "$pid" 2>/dev/null; }
    wait_until 20 gone || fail "the installed program did not end after a close"
  else
    fail "the installed program started through the shortcut reached no window captioned '$caption'"
  fi
  wait_exit "$starter" 30 || fail "wine start did not return"
else
  fail "the installed program was not started: there is no shortcut to start it by"
fi
wineserver -w

msiexec_qn /x "$new_msi"
[ "$MSI_RC" -eq 0 ] || fail "msiexec /x $version /qn exited $MSI_RC"
has_key "$uninstall_key\\$new_code" && fail "the uninstall entry is still there"
check_nothing_left "after the uninstall"
[ "$WT_FAILED" -eq 0 ] && log "uninstalled $version: nothing left"

# --- 2. upgrade from the older version, no downgrade -----------------------------------
msiexec_qn /i "$old_msi"
[ "$MSI_RC" -eq 0 ] || die "msiexec /i $older /qn exited $MSI_RC"
check_installed "$older" "$old_code" "$old_msi"
msiexec_qn /i "$new_msi"
[ "$MSI_RC" -eq 0 ] || fail "msiexec /i $version over $older exited $MSI_RC"
has_key "$uninstall_key\\$old_code" && fail "the upgrade left the entry of $older"
check_installed "$version" "$new_code" "$new_msi"
[ "$WT_FAILED" -eq 0 ] && log "$version replaced $older"

msiexec_qn /i "$old_msi"
# 1603 (ERROR_INSTALL_FAILURE: the launch condition against a newer version),
# which a Linux exit status shows modulo 256.
[ "$MSI_RC" -eq $((1603 % 256)) ] || fail "$older over $version: msiexec exited $MSI_RC, not 1603"
has_key "$uninstall_key\\$old_code" && fail "the refused downgrade registered $older"
check_installed "$version" "$new_code" "$new_msi"
[ "$WT_FAILED" -eq 0 ] && log "$older over $version refused (msiexec exit 1603), $version intact"

msiexec_qn /x "$new_msi"
[ "$MSI_RC" -eq 0 ] || fail "msiexec /x $version after the upgrade exited $MSI_RC"
check_nothing_left "after the upgrade and the uninstall"

# --- 3. the upgrade while the game runs; the uninstall by product code -------------------
msiexec_qn /i "$old_msi"
[ "$MSI_RC" -eq 0 ] || die "msiexec /i $older /qn exited $MSI_RC"
runner=""
start_program runner "$WT_TMP/run.out" "$WT_TMP/run.err" wine 'C:\Program Files\TypeSaber\typesaber.exe'
wait_until 60 installed_copy_window >/dev/null || die "the installed $older reached no window"
read -r win pid < <(installed_copy_window)
msiexec_qn /i "$changed_msi" --game-running
case "$MSI_RC" in
  0) log "$version over the running $older: msiexec exit 0" ;;
  $((3010 % 256))) log "$version over the running $older: msiexec exit 3010 (the files in use are replaced at the next restart)" ;;
  *) fail "$version over the running $older: msiexec exited $MSI_RC" ;;
esac
if kill -0 "$pid" 2>/dev/null && [ "$(caption_of "$win")" = "$caption" ]; then
  log "the running game goes on through the upgrade"
else
  fail "the upgrade ended the running game"
fi
has_key "$uninstall_key\\$old_code" && fail "the upgrade while the game runs left the entry of $older"
if [ "$MSI_RC" -ne 0 ]; then
  cmp -s "$exe" "$installed/typesaber.exe" || fail "the program in use was replaced before the restart"
fi
wmctrl -i -c "$win"
gone() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 20 gone || fail "the game did not end after a close"
wait_exit "$runner" 30 || fail "the game's wine did not return"
wineserver -w
if [ "$MSI_RC" -ne 0 ]; then
  # The restart that 3010 asks for: wine's does the pending renames.
  wineboot -r >/dev/null 2>&1
  wineserver -w
fi
check_installed "$version" "$new_code" "$changed_msi" "$WT_TMP/changed.exe"
[ "$WT_FAILED" -eq 0 ] && log "the new program is in place$([ "$MSI_RC" -ne 0 ] && echo " after the restart")"

msiexec_qn /x "$new_code"
[ "$MSI_RC" -eq 0 ] || fail "msiexec /x $new_code (the product code) exited $MSI_RC"
check_nothing_left "after the uninstall by product code"
[ "$WT_FAILED" -eq 0 ] && log "uninstalled by product code $new_code: nothing left"
finish
