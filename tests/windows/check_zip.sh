#!/usr/bin/env bash
# The portable zip of a typesaber.exe, as scripts/windows_package.sh makes it:
#   - one folder typesaber-VERSION-windows-x64 holding exactly the program,
#     README.txt, LICENSE.txt and IPA_Font_License_Agreement_v1.0.txt;
#   - the program unchanged, the zip sound (unzip -t);
#   - the texts in Windows form: a UTF-8 byte-order mark, CRLF line ends and
#     no bare LF; README in Japanese and English naming the version and the
#     silent install; LICENSE the project's; the IPA licence in both languages;
#   - the same bytes when made twice from the same inputs.
#
#   check_zip.sh EXE
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 EXE" >&2
  exit 2
fi
exe=$(realpath "$1")
# shellcheck source=../window/lib.sh
source "$root/tests/window/lib.sh"
[ -f "$exe" ] || die "no program at $1"
for tool in zip unzip; do
  command -v "$tool" >/dev/null || die "$tool is not installed (bash scripts/setup.sh installs it)"
done
version=$(sed -n 's/^project(typesaber VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="typesaber-$version-windows-x64"

for n in 1 2; do
  bash "$root/scripts/windows_package.sh" --zip-only "$exe" "$WT_TMP/out$n" >"$WT_TMP/package$n.log" 2>&1 ||
    die "windows_package.sh failed: $(cat "$WT_TMP/package$n.log")"
done
zipfile="$WT_TMP/out1/$name.zip"
[ -f "$zipfile" ] || die "no $name.zip"
cmp -s "$zipfile" "$WT_TMP/out2/$name.zip" || fail "two zips of the same program differ"
unzip -tq "$zipfile" >/dev/null || fail "unzip -t finds the zip damaged"

expected=$(printf '%s\n' "$name/IPA_Font_License_Agreement_v1.0.txt" "$name/LICENSE.txt" \
  "$name/README.txt" "$name/typesaber.exe")
listed=$(unzip -Z1 "$zipfile" | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "the zip holds $(echo "$listed" | tr '\n' ' ') instead of the four files"

mkdir "$WT_TMP/x"
unzip -q "$zipfile" -d "$WT_TMP/x" || die "cannot unpack the zip"
dir="$WT_TMP/x/$name"
cmp -s "$exe" "$dir/typesaber.exe" || fail "typesaber.exe in the zip is not the program"

# windows_text FILE: a BOM first, and every line ending in CRLF.
windows_text() {
  [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ] || { fail "$(basename "$1") has no UTF-8 BOM"; return; }
  local lines crlf
  lines=$(tr -cd '\n' <"$1" | wc -c)
  crlf=$(grep -c $'\r$' "$1")
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || fail "$(basename "$1"): $crlf of $lines lines end in CRLF"
  iconv -f UTF-8 -t UTF-16 "$1" >/dev/null 2>&1 || fail "$(basename "$1") is not UTF-8"
}
for f in README.txt LICENSE.txt IPA_Font_License_Agreement_v1.0.txt; do windows_text "$dir/$f"; done

# as_unix FILE: without the BOM and the CRs.
as_unix() { sed -e '1s/^\xef\xbb\xbf//' -e 's/\r$//' "$1"; }
as_unix "$dir/LICENSE.txt" | cmp -s - "$root/LICENSE" || fail "LICENSE.txt is not the project's LICENSE"
readme=$(as_unix "$dir/README.txt")
for want in "$version" "遊び方" "Playing" "msiexec /i typesaber-$version-x64.msi /qn /norestart" "Wine 8" "LICENSE.txt" \
            "IPA_Font_License_Agreement_v1.0.txt"; do
  grep -qF -- "$want" <<<"$readme" || fail "README.txt does not say '$want'"
done
grep -q '@VERSION@' <<<"$readme" && fail "README.txt still holds @VERSION@"
ipa=$(as_unix "$dir/IPA_Font_License_Agreement_v1.0.txt")
for want in "IPAフォントライセンスv1.0" "第1条" "IPA Font License Agreement v1.0" "Article 1" \
            "Japanese Character Information Technology Promotion Council"; do
  grep -qF -- "$want" <<<"$ipa" || fail "the IPA licence does not hold '$want'"
done
grep -q '^ \.$\|GPL' <<<"$ipa" && fail "the IPA licence still carries Debian's copyright-file folding or its GPL part"
log "$name.zip: $(stat -c %s "$zipfile") bytes, four files"
finish
