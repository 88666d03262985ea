#!/usr/bin/env bash
# The Debian package and the install rules: cpack builds the .deb, which is
# unpacked (dpkg -x, no root needed) into a scratch directory and checked: its
# control data and dependencies, the files under /usr, the menu entry
# (desktop-file-validate), the AppStream metainfo (appstreamcli), and the
# icons drawn from the UFO picture. `cmake --install --prefix` is checked to
# put down the same layout.
# Usage: test_package.sh <build dir> <png_decode>
set -u

BUILD=${1:?build dir}
PNG_DECODE=${2:?png_decode program}
NAME=test_package
TMP=$(mktemp -d "/tmp/$NAME.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
FAILED=0

log() { echo "[$NAME] $*"; }
fail() { echo "[$NAME] FAIL: $*" >&2; FAILED=1; }
die() { echo "[$NAME] FAIL: $*" >&2; exit 1; }
ok() { log "ok   $*"; }

for tool in cpack dpkg-deb desktop-file-validate appstreamcli identify convert objdump; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done

APP_ID=jp.minamosha.typesaber
SIZES=(16 22 24 32 48 64 128 256)
# Files every install has, relative to the prefix.
FILES=(
  bin/typesaber
  share/applications/typesaber.desktop
  "share/metainfo/$APP_ID.metainfo.xml"
  share/doc/typesaber/README.md
)
for s in "${SIZES[@]}"; do FILES+=("share/icons/hicolor/${s}x${s}/apps/typesaber.png"); done

# --- the package -------------------------------------------------------------
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$TMP/pkg" >"$TMP/cpack.log" 2>&1 ||
  die "cpack failed: $(cat "$TMP/cpack.log")"
mapfile -t debs < <(find "$TMP/pkg" -maxdepth 1 -name '*.deb')
[ ${#debs[@]} -eq 1 ] || die "cpack made ${#debs[@]} .deb files, want 1"
DEB=${debs[0]}
log "package: $(basename "$DEB")"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = typesaber ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Version)" ] || fail "no Version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)', want games"
DEPENDS=$(field Depends)
log "Depends: $DEPENDS"
depends_on() { tr ',' '\n' <<<"$DEPENDS" | sed 's/^ *//; s/ .*//' | grep -qx "$1"; }
for p in libsdl2-2.0-0 libfreetype6 libfontconfig1 fonts-ipafont-gothic fonts-ipafont-mincho; do
  if depends_on "$p"; then ok "depends on $p"; else fail "does not depend on $p"; fi
done

ROOT="$TMP/root"
dpkg -x "$DEB" "$ROOT" || die "dpkg -x failed"
for f in "${FILES[@]}"; do
  [ -f "$ROOT/usr/$f" ] || fail "missing /usr/$f"
done
[ -x "$ROOT/usr/bin/typesaber" ] || fail "/usr/bin/typesaber is not executable"
# Nothing but these files: no static libraries, test programs or /usr/local.
extra=$(cd "$ROOT" && find . -type f | sed 's|^\./usr/||' | sort |
        comm -23 - <(printf '%s\n' "${FILES[@]}" | sort))
[ -z "$extra" ] || fail "unexpected files in the package: $extra"

# Every shared library the binary needs comes from a package it depends on.
while read -r lib; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
  [ -n "$path" ] || { fail "$lib is not on this system"; continue; }
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
  if [ -z "$owner" ]; then fail "no package owns $path"
  elif depends_on "$owner"; then ok "$lib from $owner"
  else fail "$lib comes from $owner, which is not in Depends"; fi
done < <(objdump -p "$ROOT/usr/bin/typesaber" | awk '$1 == "NEEDED" {print $2}')

# --- the menu entry ----------------------------------------------------------
DESKTOP="$ROOT/usr/share/applications/typesaber.desktop"
if out=$(desktop-file-validate "$DESKTOP" 2>&1); then
  ok "desktop-file-validate${out:+ ($out)}"
else
  fail "desktop-file-validate: $out"
fi
key() { sed -n "s/^$1=//p" "$DESKTOP"; }
[ "$(key 'Name\[ja\]')" = "タイプセイバー" ] || fail "Name[ja] is '$(key 'Name\[ja\]')'"
[ -n "$(key Name)" ] || fail "no English Name"
cats=";$(key Categories)"
[[ $cats == *";Game;"* && $cats == *";Education;"* ]] || fail "Categories '$(key Categories)' lack Game and Education"
[ "$(key Type)" = Application ] || fail "Type is '$(key Type)'"
exe=$(key Exec | cut -d' ' -f1)
[ -x "$ROOT/usr/bin/$exe" ] || fail "Exec '$exe' is not in /usr/bin"
icon=$(key Icon)
[ -f "$ROOT/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "Icon '$icon' is not in the hicolor theme"

# --- the metainfo --------------------------------------------------------------
META="$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml"
if out=$(appstreamcli validate --pedantic --no-net "$META" 2>&1); then ok "appstreamcli validate"; else fail "appstreamcli validate: $out"; fi
# The whole tree: the metainfo finds its menu entry.
if out=$(appstreamcli validate-tree --pedantic --no-net "$ROOT" 2>&1); then ok "appstreamcli validate-tree"; else fail "appstreamcli validate-tree: $out"; fi
grep -q "<launchable type=\"desktop-id\">typesaber.desktop</launchable>" "$META" || fail "the metainfo does not launch typesaber.desktop"

# --- the icons ---------------------------------------------------------------
# pixels_of FILE COLOUR: fully opaque pixels of that colour (#RRGGBB).
pixels_of() { convert "$1" -depth 8 txt:- | grep -c "#${2}FF "; }
ICONS="$ROOT/usr/share/icons/hicolor"
for s in "${SIZES[@]}"; do
  f="$ICONS/${s}x${s}/apps/typesaber.png"
  [ -f "$f" ] || continue
  # libpng decodes every icon completely (checksums, compressed stream) at its size.
  if got=$("$PNG_DECODE" "$f" 2>&1) && [ "$got" = "$s $s" ]; then
    ok "${s}x${s} icon: libpng decodes it, $(stat -c %s "$f") bytes"
  else
    fail "${s}x${s} icon: libpng gives '$got'"
  fi
  got=$(identify -format '%m %w %h' "$f" 2>"$TMP/identify.err")
  [ "$got" = "PNG $s $s" ] || fail "${s}x${s} icon reads as '$got' $(cat "$TMP/identify.err")"
  # The corners are background: transparent.
  a=$(convert "$f" -format '%[fx:p{0,0}.a + p{w-1,0}.a + p{0,h-1}.a + p{w-1,h-1}.a]' info:)
  [ "$a" = 0 ] || fail "${s}x${s} icon: corners not transparent"
done
# Whole-pixel enlargement of the 33-pixel picture: 48 shows it once, 128
# three times and 256 seven times as large, so every colour of the UFO
# (yellow body, red lights, blue dish, the white letter) covers exactly 9 and
# 49 times the pixels it covers at 48: nearest neighbour, no blur.
for colour in FFFF00 FF0000 0000FF FFFFFF; do
  n48=$(pixels_of "$ICONS/48x48/apps/typesaber.png" $colour)
  n128=$(pixels_of "$ICONS/128x128/apps/typesaber.png" $colour)
  n256=$(pixels_of "$ICONS/256x256/apps/typesaber.png" $colour)
  if [ "$n48" -gt 10 ] && [ "$n128" -eq $((9 * n48)) ] && [ "$n256" -eq $((49 * n48)) ]; then
    ok "#$colour: $n48 / $n128 / $n256 pixels at 48 / 128 / 256"
  else
    fail "#$colour: $n48 / $n128 / $n256 pixels at 48 / 128 / 256, want n, 9n, 49n"
  fi
done
# Compressed: the largest icon, mostly transparent, stays small.
big=$(stat -c %s "$ICONS/256x256/apps/typesaber.png")
[ "$big" -lt 20480 ] || fail "256x256 icon is $big bytes, want under 20 KB"
# The UFO's yellow is its largest colour.
y=$(pixels_of "$ICONS/48x48/apps/typesaber.png" FFFF00)
r=$(pixels_of "$ICONS/48x48/apps/typesaber.png" FF0000)
[ "$y" -gt $((2 * r)) ] || fail "48x48 icon: $y yellow against $r red pixels: not the yellow UFO"

# --- cmake --install into a prefix -------------------------------------------
PREFIX="$TMP/prefix"
if cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" 2>&1; then
  for f in "${FILES[@]}"; do [ -f "$PREFIX/$f" ] || fail "cmake --install: missing $f"; done
  for s in "${SIZES[@]}"; do
    cmp -s "$PREFIX/share/icons/hicolor/${s}x${s}/apps/typesaber.png" \
      "$ICONS/${s}x${s}/apps/typesaber.png" || fail "cmake --install: ${s}x${s} icon differs from the package's"
  done
  ok "cmake --install --prefix: the same layout"
else
  fail "cmake --install: $(cat "$TMP/install.log")"
fi

if [ "$FAILED" -ne 0 ]; then
  echo "[$NAME] some checks failed" >&2
  exit 1
fi
log "all checks passed"
