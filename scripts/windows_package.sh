#!/usr/bin/env bash
# The two Windows packages of a built typesaber.exe:
#   OUTDIR/typesaber-VERSION-windows-x64.zip  the portable zip: one folder with
#       the program, README.txt (Japanese and English), LICENSE.txt and the IPA
#       fonts' licence (the program's glyph atlas is drawn from those fonts);
#   OUTDIR/typesaber-VERSION-x64.msi          the installer, built from
#       packaging/windows/typesaber.wxs with wixl (msitools), holding the same
#       four files.
#
#   bash scripts/windows_package.sh [--version X.Y.Z] [--zip-only|--msi-only] EXE OUTDIR
#
# VERSION is the project's (CMakeLists.txt) unless --version says otherwise
# (the installer test builds an older one from the same sources). The text
# files get CRLF line ends and a UTF-8 byte-order mark, so every Notepad shows
# the Japanese right. The zip is the same bytes for the same inputs: its
# entries are sorted and dated by SOURCE_DATE_EPOCH, or else by the last commit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 [--version X.Y.Z] [--zip-only|--msi-only] EXE OUTDIR" >&2
  exit 2
}
version=""
make_zip=1
make_msi=1
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --version) version=${2:-}; [ -n "$version" ] || usage; shift ;;
    --zip-only) make_msi=0 ;;
    --msi-only) make_zip=0 ;;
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
for tool in python3 $([ "$make_zip" = 1 ] && echo zip) $([ "$make_msi" = 1 ] && echo wixl); do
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

cp "$exe" "$stage/typesaber.exe"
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

if [ "$make_zip" = 1 ]; then
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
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
  python3 "$root/scripts/pe_resources.py" icon "$exe" "$msi_dir/typesaber.ico" ||
    { echo "$0: $exe has no icon to show in the Start menu and \"Apps and features\"" >&2; exit 1; }
  msi="$outdir/typesaber-$version-x64.msi"
  rm -f "$msi"
  # wixl finds the files beside the .wxs; its "unimplemented" notes are about
  # tables this package does not use.
  (cd "$msi_dir" && wixl -a x64 -D "Version=$version" -D "ProductCode=$product" -o "$msi" typesaber.wxs \
     2> >(grep -v 'builder.vala:[0-9]*: unimplemented' >&2))
  if [ ! -s "$msi" ]; then
    echo "$0: wixl made no $msi" >&2
    exit 1
  fi
  echo "windows package: $msi ($(stat -c %s "$msi") bytes, product code $product)"
fi
