#!/usr/bin/env bash
# The two Windows packages of a built typesaber.exe:
#   OUTDIR/typesaber-VERSION-windows-x64.zip  the portable zip: one folder with
#       the program, README.txt (Japanese and English), LICENSE.txt and the IPA
#       fonts' licence (the program's glyph atlas is drawn from those fonts);
#   OUTDIR/typesaber-VERSION-x64.msi          the installer, built from
#       packaging/windows/typesaber.wxs with wixl and finished with msibuild
#       (msitools, packaging/windows/msi_finish.py), holding the same four files.
#
#   bash scripts/windows_package.sh [--version X.Y.Z] [--zip-only|--msi-only]
#        [--sign KEY.pfx [--timestamp URL]] EXE OUTDIR
#
# VERSION is the project's (CMakeLists.txt) unless --version says otherwise
# (the installer test builds an older one from the same sources). The .msi's
# ProductVersion is (X-2000).Y.Z: Windows Installer allows 255.255.65535.
# The text files get CRLF line ends and a UTF-8 byte-order mark, so every
# Notepad shows the Japanese right. Both packages are the same bytes for the
# same inputs: dated by SOURCE_DATE_EPOCH, or else by the last commit.
#
# Signing: --sign KEY.pfx (or TYPESABER_SIGN_KEY=KEY.pfx) signs the program
# and the .msi with Authenticode, SHA-256, with osslsigncode; the zip and the
# .msi then carry the signed program. The key's password is read from
# TYPESABER_SIGN_PASSWORD (empty when unset). --timestamp URL (-t URL, or
# TYPESABER_SIGN_TIMESTAMP) has an RFC 3161 time-stamp server countersign, so
# the signature outlives the certificate; without one nothing goes over the
# network.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 [--version X.Y.Z] [--zip-only|--msi-only] [--sign KEY.pfx [--timestamp URL]] EXE OUTDIR" >&2
  exit 2
}
version=""
make_zip=1
make_msi=1
sign_key=${TYPESABER_SIGN_KEY:-}
timestamp=${TYPESABER_SIGN_TIMESTAMP:-}
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --version) version=${2:-}; [ -n "$version" ] || usage; shift ;;
    --zip-only) make_msi=0 ;;
    --msi-only) make_zip=0 ;;
    --sign) sign_key=${2:-}; [ -n "$sign_key" ] || usage; shift ;;
    -t | --timestamp) timestamp=${2:-}; [ -n "$timestamp" ] || usage; shift ;;
    -*) usage ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ ${#args[@]} -eq 2 ] || usage
exe=${args[0]}
outdir=${args[1]}

if [ -z "$version" ]; then
  version=$(sed -n 's/^project(typesaber VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
fi
if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "$0: the version must be three numbers, not '$version'" >&2
  exit 2
fi
# Windows Installer's product version: major and minor at most 255, build at
# most 65535. The program counts its major version from the year 2000 on, so
# X.Y.Z becomes (X-2000).Y.Z: 2002.1.5 is 2.1.5, and a later version of the
# program is always a later version of the product.
IFS=. read -r v_major v_minor v_build <<<"$version"
product_version="$((10#$v_major - 2000)).$((10#$v_minor)).$((10#$v_build))"
if [ "$((10#$v_major))" -lt 2000 ] || [ "$((10#$v_major))" -gt 2255 ] ||
   [ "$((10#$v_minor))" -gt 255 ] || [ "$((10#$v_build))" -gt 65535 ]; then
  echo "$0: version $version has no Windows Installer version: it must lie within 2000.0.0 and 2255.255.65535" >&2
  exit 2
fi
if [ -n "$timestamp" ] && [ -z "$sign_key" ]; then
  echo "$0: a time-stamp server without a key to sign with (--sign KEY.pfx)" >&2
  exit 2
fi
if [ -n "$sign_key" ] && [ ! -r "$sign_key" ]; then
  echo "$0: cannot read the signing key $sign_key" >&2
  exit 1
fi
if [ ! -f "$exe" ] || [ "$(head -c 2 "$exe")" != "MZ" ]; then
  echo "$0: $exe is not a Windows program" >&2
  exit 1
fi
ipa=""
for pkg in fonts-ipafont-gothic fonts-ipafont-mincho; do
  if [ -f "/usr/share/doc/$pkg/copyright" ]; then ipa="/usr/share/doc/$pkg/copyright"; break; fi
done
if [ -z "$ipa" ]; then
  echo "$0: the IPA fonts' licence is missing (install fonts-ipafont-gothic: bash scripts/setup.sh package)" >&2
  exit 1
fi
for tool in python3 $([ "$make_zip" = 1 ] && echo zip) $([ "$make_msi" = 1 ] && echo wixl msibuild msiinfo) \
            $([ -n "$sign_key" ] && echo osslsigncode); do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is not installed (bash scripts/setup.sh package installs it)" >&2
    exit 1
  fi
done

mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
name="typesaber-$version-windows-x64"
work=$(mktemp -d "$outdir/.package.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage="$work/$name"
mkdir "$stage"

# as_windows_text: stdin to stdout with CRLF line ends and one UTF-8 BOM.
as_windows_text() {
  printf '\xef\xbb\xbf'
  sed -e '1s/^\xef\xbb\xbf//' -e 's/\r$//' -e 's/$/\r/'
}

# sign FILE: Authenticode, SHA-256, in place; the password on stdin, never
# on a command line. The description (the program's name in the UAC prompt
# of the .msi) is ASCII: osslsigncode stores it as an IA5String, where Windows
# would show the bytes of タイプセイバー as other characters.
sign() {
  local out="$work/signed.$$" ts=()
  [ -n "$timestamp" ] && ts=(-ts "$timestamp")
  printf '%s' "${TYPESABER_SIGN_PASSWORD:-}" |
    osslsigncode sign -pkcs12 "$sign_key" -readpass - -h sha256 -n "TypeSaber" "${ts[@]}" \
      -in "$1" -out "$out" >"$work/sign.log" 2>&1 ||
    { echo "$0: osslsigncode could not sign $(basename "$1"): $(tail -n 3 "$work/sign.log")" >&2; exit 1; }
  mv "$out" "$1"
}

cp "$exe" "$stage/typesaber.exe"
[ -n "$sign_key" ] && sign "$stage/typesaber.exe"
sed "s/@VERSION@/$version/g" "$root/packaging/windows/README.txt" | as_windows_text >"$stage/README.txt"
as_windows_text <"$root/LICENSE" >"$stage/LICENSE.txt"
# The licence paragraph of Debian's copyright file, unfolded: one leading
# space off every line, " ." back to an empty line.
{
  echo "IPA Font License Agreement v1.0 (IPAフォントライセンスv1.0)"
  echo
  echo "The text of TypeSaber is drawn from glyphs of IPAGothic and IPAMincho,"
  echo "embedded in typesaber.exe. タイプセイバーの文字は IPA ゴシックと IPA 明朝の"
  echo "字形から作られ、typesaber.exe に埋め込まれています。"
  echo
  sed -n 's/^Copyright: \(.*Council.*\)/Copyright (c) \1/p' "$ipa" | head -n 1
  echo
  awk '/^License: IPA-1$/ && prev == "" {on = 1; next}
       on && /^[^ ]/ {exit}
       on {sub(/^ /, ""); if ($0 == ".") $0 = ""; print}
       {prev = $0}' "$ipa"
} | as_windows_text >"$stage/IPA_Font_License_Agreement_v1.0.txt"
if ! grep -q 'IPA Font License Agreement v1.0' "$stage/IPA_Font_License_Agreement_v1.0.txt" ||
   ! grep -q '第1条' "$stage/IPA_Font_License_Agreement_v1.0.txt"; then
  echo "$0: the IPA licence text was not found in $ipa" >&2
  exit 1
fi

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
if [ "$make_zip" = 1 ]; then
  find "$stage" -exec touch -h -d "@$epoch" {} +
  rm -f "$outdir/$name.zip"
  # -X: no extra attributes (uid, times beyond the one date); -D: no folder entries.
  (cd "$work" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$outdir/$name.zip" -@)
  echo "windows package: $outdir/$name.zip ($(stat -c %s "$outdir/$name.zip") bytes)"
fi

if [ "$make_msi" = 1 ]; then
  wxs="$root/packaging/windows/typesaber.wxs"
  upgrade=$(sed -n 's/.*UpgradeCode="\([0-9A-Fa-f-]*\)".*/\1/p' "$wxs")
  # A new product code for each version, the same one for the same version.
  product=$(python3 -c 'import sys, uuid; print("{%s}" % str(uuid.uuid5(uuid.UUID(sys.argv[1]), "typesaber " + sys.argv[2])).upper())' "$upgrade" "$version")
  # wixl's directory: the four files, the .wxs and the program's icon.
  msi_dir="$work/msi"
  mkdir "$msi_dir"
  cp "$stage"/* "$wxs" "$msi_dir/"
  python3 "$root/scripts/pe_resources.py" icon "$stage/typesaber.exe" "$msi_dir/typesaber.ico" ||
    { echo "$0: $exe has no icon to show in the Start menu and \"Apps and features\"" >&2; exit 1; }
  # "Apps and features" shows the size of the installed files, in kilobytes.
  size_kb=$(( ($(cat "$stage"/* | wc -c) + 1023) / 1024 ))
  # The cabinet dates each file by its own.
  find "$msi_dir" -exec touch -h -d "@$epoch" {} +
  defines=(Version="$version" ProductVersion="$product_version" ProductCode="$product" EstimatedSize="$size_kb")
  # Made in the scratch directory, and put in OUTDIR only once finished and
  # signed: a failure leaves no package behind.
  msi="$work/typesaber-$version-x64.msi"
  rm -f "$outdir/typesaber-$version-x64.msi"
  # wixl finds the files beside the .wxs; its "unimplemented" notes are about
  # tables this package does not use.
  wixl_args=()
  for d in "${defines[@]}"; do wixl_args+=(-D "$d"); done
  (cd "$msi_dir" && wixl -a x64 "${wixl_args[@]}" -o "$msi" typesaber.wxs \
     2> >(grep -v 'builder.vala:[0-9]*: unimplemented' >&2))
  if [ ! -s "$msi" ]; then
    echo "$0: wixl made no $msi" >&2
    exit 1
  fi
  package=$(python3 "$root/packaging/windows/msi_finish.py" "$wxs" "$msi" "$epoch" "${defines[@]}") ||
    { echo "$0: the .msi could not be finished" >&2; exit 1; }
  [ -n "$sign_key" ] && sign "$msi"
  mv "$msi" "$outdir/"
  msi="$outdir/$(basename "$msi")"
  echo "windows package: $msi ($(stat -c %s "$msi") bytes, product version $product_version, product code $product, package code $package)"
fi
