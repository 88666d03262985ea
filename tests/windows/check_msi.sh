#!/usr/bin/env bash
# The .msi of a typesaber.exe, as scripts/windows_package.sh makes it, read
# with msitools (no wine):
#   - Windows Installer's validation rules that apply to it (ICE03, ICE24,
#     ICE38, ICE43, ICE57, ICE64, ICE90, ICE91: check_msi_rules.py), and what
#     it promises besides: ProductVersion (X-2000).Y.Z, the Japanese names in
#     code page 932, the shortcut's own component, the entry's icon, folder
#     and size;
#   - each rule fails on tables broken the way it is written for
#     (msi_rules_broken.py);
#   - the same inputs give the same bytes, built a second apart; the package
#     code is derived from the contents: another program gives another code,
#     another version another product code, the same version the same one;
#   - the summary information: code page 932 and its strings in it, the
#     template's language, the date of the sources;
#   - a version that Windows Installer cannot hold is refused.
#
#   check_msi.sh EXE
# Exit 77 (skipped) when wixl or msitools are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 EXE" >&2
  exit 2
fi
for tool in wixl msibuild msiinfo msidump; do
  if ! command -v "$tool" >/dev/null; then
    echo "[check_msi] SKIP: $tool is not installed (bash scripts/setup.sh installs it)"
    exit 77
  fi
done
exe=$(realpath "$1")
# shellcheck source=../window/lib.sh
source "$root/tests/window/lib.sh"
[ -f "$exe" ] || die "no program at $1"
version=$(sed -n 's/^project(typesaber VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
IFS=. read -r major minor patch <<<"$version"
other="$major.$minor.$((patch + 1))"
export SOURCE_DATE_EPOCH=1700000000

# package NAME [options] EXE: the .msi into $WT_TMP/NAME; its path in MSI,
# its package code in PACKAGE.
package() {
  local name=$1
  shift
  bash "$root/scripts/windows_package.sh" --msi-only "$@" "$WT_TMP/$name" >"$WT_TMP/$name.log" 2>&1 ||
    die "windows_package.sh $*: $(cat "$WT_TMP/$name.log")"
  MSI=$(ls "$WT_TMP/$name"/*.msi)
  PACKAGE=$(sed -n 's/.*package code \({[0-9A-F-]*}\)).*/\1/p' "$WT_TMP/$name.log")
}
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p {print $2}'; }
summary() { python3 "$root/packaging/windows/msi_summary.py" show "$1" | awk -F'\t' -v p="$2" '$1 == p {print $2}'; }

# --- the rules ----------------------------------------------------------------------
package first "$exe"
msi=$MSI
if python3 "$here/check_msi_rules.py" "$msi" "$version" >"$WT_TMP/rules.txt"; then
  log "the package passes: $(awk '{print $2}' "$WT_TMP/rules.txt" | tr '\n' ' ')"
else
  fail "the package breaks a rule:"$'\n'"$(grep FAIL "$WT_TMP/rules.txt")"
fi
if python3 "$here/msi_rules_broken.py" "$msi" >"$WT_TMP/broken.txt"; then
  log "each rule fails on a package that breaks it ($(grep -c '^ok' "$WT_TMP/broken.txt") cases)"
else
  fail "a broken package passes:"$'\n'"$(grep -v '^ok' "$WT_TMP/broken.txt")"
fi

# --- the same bytes; the codes ------------------------------------------------------
first_code=$PACKAGE
sleep 1.1
package second "$exe"
cmp -s "$msi" "$MSI" || fail "two builds of the same inputs differ: $(cmp "$msi" "$MSI")"
[ "$PACKAGE" = "$first_code" ] && [ "$(summary "$msi" 9)" = "$first_code" ] ||
  fail "the package code '$(summary "$msi" 9)' is not the one reported, '$first_code'"

cp "$exe" "$WT_TMP/changed.exe"
printf 'x' >>"$WT_TMP/changed.exe"
package changed "$WT_TMP/changed.exe"
[ "$PACKAGE" != "$first_code" ] || fail "another program in the same version got the same package code"
[ "$(property "$MSI" ProductCode)" = "$(property "$msi" ProductCode)" ] ||
  fail "the same version got another product code"

package other --version "$other" "$exe"
[ "$(property "$MSI" ProductCode)" != "$(property "$msi" ProductCode)" ] ||
  fail "version $other has the product code of $version"
[ "$(property "$MSI" UpgradeCode)" = "$(property "$msi" UpgradeCode)" ] || fail "version $other has another upgrade code"
[ "$(property "$MSI" ProductVersion)" = "$((major - 2000)).$minor.$((patch + 1))" ] ||
  fail "version $other has ProductVersion $(property "$MSI" ProductVersion)"
[ "$WT_FAILED" -eq 0 ] && log "the same bytes twice (package code $first_code); new codes where the contents or the version change"

# --- the summary information -----------------------------------------------------------
[ "$(summary "$msi" 1)" = 932 ] || fail "the summary's code page is $(summary "$msi" 1), not 932"
[ "$(summary "$msi" 4)" = "ミナモ舎" ] || fail "the summary's author is '$(summary "$msi" 4)' in code page 932"
[[ "$(summary "$msi" 3)" == "タイプセイバー $version"* ]] || fail "the summary's subject is '$(summary "$msi" 3)'"
[ "$(summary "$msi" 7)" = "x64;1041" ] || fail "the template is '$(summary "$msi" 7)', not x64;1041"
for pid in 12 13; do
  [ "$(summary "$msi" $pid)" = "@$SOURCE_DATE_EPOCH" ] || fail "summary date $pid is $(summary "$msi" $pid), not @$SOURCE_DATE_EPOCH"
done
[ "$WT_FAILED" -eq 0 ] && log "the summary: code page 932, $(summary "$msi" 4), x64;1041, dated @$SOURCE_DATE_EPOCH"

# --- versions Windows Installer cannot hold ------------------------------------------------
for bad in 1999.9.9 2256.0.0 2002.256.0 2002.1.65536; do
  bash "$root/scripts/windows_package.sh" --msi-only --version "$bad" "$exe" "$WT_TMP/bad" >"$WT_TMP/bad.log" 2>&1
  rc=$?
  [ "$rc" -eq 2 ] && grep -q "no Windows Installer version" "$WT_TMP/bad.log" ||
    fail "version $bad: exit $rc, $(cat "$WT_TMP/bad.log")"
done
ls "$WT_TMP/bad"/*.msi >/dev/null 2>&1 && fail "a refused version left a .msi"
finish
