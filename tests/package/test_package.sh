#!/usr/bin/env bash
# The Debian package and the install rules: cpack builds the .deb, lintian
# checks it, and it is unpacked (dpkg -x, no root needed) into a scratch root
# and checked: its control data and dependencies, Debian's games layout, the
# licence, changelog and manual page, the menu entry (desktop-file-validate),
# the AppStream metainfo (appstreamcli), the icons drawn from the UFO picture
# (decoded with libpng), and the installed program's --help, --version and
# refusal of a bad argument, without a display. `cmake --install --prefix` is
# checked to put down the same files with the program in bin/.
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

for tool in cpack dpkg-deb dpkg-parsechangelog lintian man groff gzip desktop-file-validate \
            appstreamcli identify convert objdump; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done

APP_ID=jp.minamosha.typesaber
SIZES=(16 22 24 32 48 64 128 256)
# Files both layouts have, relative to the prefix.
COMMON=(
  "share/metainfo/$APP_ID.metainfo.xml"
  share/man/man6/typesaber.6.gz
  share/doc/typesaber/README.md
  share/doc/typesaber/copyright
  share/doc/typesaber/changelog.gz
)
for s in "${SIZES[@]}"; do COMMON+=("share/icons/hicolor/${s}x${s}/apps/typesaber.png"); done
# The package: Debian's layout for a game.
FILES=("${COMMON[@]}" games/typesaber share/applications/typesaber.desktop)
# `cmake --install`: the program in bin/, as any other.
PREFIX_FILES=("${COMMON[@]}" bin/typesaber share/applications/typesaber.desktop)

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
for p in libx11-6 libxkbcommon0 libxrandr2 libfreetype6 libfontconfig1 fonts-ipafont-gothic fonts-ipafont-mincho; do
  if depends_on "$p"; then ok "depends on $p"; else fail "does not depend on $p"; fi
done
# The window is drawn with Xlib alone.
if depends_on libsdl2-2.0-0; then fail "depends on SDL: $DEPENDS"; else ok "no SDL among its dependencies"; fi
# The beep's library, loaded when the game first beeps, which no link names.
if tr ',' '\n' <<<"$(field Recommends)" | sed 's/^ *//; s/ .*//' | grep -qx libasound2; then
  ok "recommends libasound2"
else
  fail "does not recommend libasound2 (Recommends: '$(field Recommends)')"
fi

# The one lintian override the package may carry: its maintainer address is a
# placeholder until a real one is configured.
OVERRIDES=share/lintian/overrides/typesaber
MAINTAINER=$(field Maintainer)
case "$MAINTAINER" in
  *@localhost\>) FILES+=("$OVERRIDES") ;;
esac

ROOT="$TMP/root"
dpkg -x "$DEB" "$ROOT" || die "dpkg -x failed"
for f in "${FILES[@]}"; do
  [ -f "$ROOT/usr/$f" ] || fail "missing /usr/$f"
done
PROGRAM="$ROOT/usr/games/typesaber"
[ -x "$PROGRAM" ] || fail "/usr/games/typesaber is not executable"
[ ! -e "$ROOT/usr/bin" ] || fail "the package has a /usr/bin: a game belongs in /usr/games"
# Nothing but these files: no static libraries, test programs or /usr/local.
extra=$(cd "$ROOT" && find . -type f | sed 's|^\./usr/||' | sort |
        comm -23 - <(printf '%s\n' "${FILES[@]}" | sort))
[ -z "$extra" ] || fail "unexpected files in the package: $extra"

# --- lintian -----------------------------------------------------------------
# Errors and warnings fail. A second run shows everything, explanations and
# overridden tags too (it cannot decide: this lintian counts a shown override
# as a failure), and only the placeholder maintainer may be overridden.
lintian --fail-on error,warning "$DEB" >"$TMP/lintian.log" 2>&1
rc=$?
if [ $rc -eq 0 ]; then ok "lintian --fail-on error,warning"; else fail "lintian exit code $rc: $(cat "$TMP/lintian.log")"; fi
lintian --info --pedantic --show-overrides "$DEB" >"$TMP/lintian.log" 2>&1
grep -v '^running with root privileges' "$TMP/lintian.log" | grep -v '^N:' | sed "s/^/[$NAME] lintian: /"
others=$(grep -E '^[EWIPX]: ' "$TMP/lintian.log")
[ -z "$others" ] || fail "lintian tags left: $others"
overridden=$(sed -n 's/^O: typesaber: \([^ ]*\).*/\1/p' "$TMP/lintian.log" | sort -u | tr '\n' ' ')
if [ -f "$ROOT/usr/$OVERRIDES" ]; then
  [ "$overridden" = "bogus-mail-host bogus-mail-host-in-debian-changelog " ] ||
    fail "overridden tags: '$overridden', want the placeholder address only"
  grep -q '^# .*placeholder' "$ROOT/usr/$OVERRIDES" || fail "the override gives no reason"
else
  [ -z "$overridden" ] || fail "tags overridden without an override file: $overridden"
fi

# --- licence and changelog ---------------------------------------------------
DOC="$ROOT/usr/share/doc/typesaber"
COPYRIGHT="$DOC/copyright"
[ "$(head -n 1 "$COPYRIGHT")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable format"
grep -qx 'License: MIT' "$COPYRIGHT" || fail "copyright has no 'License: MIT'"
# Its licence paragraph is LICENSE's text.
SRC=$(cd "$(dirname "$0")/../.." && pwd)
sed -n '/^License: MIT$/,$p' "$COPYRIGHT" | sed '1,/^License: MIT$/d' | sed -n '/^ /,$p' |
  sed 's/^ \.$//; s/^ //' >"$TMP/licence.txt"
sed -n '/^Permission is hereby granted/,$p' "$SRC/LICENSE" | cmp -s - "$TMP/licence.txt" ||
  fail "the licence text in copyright differs from LICENSE"
grep -q "^Copyright: $(sed -n 's/^Copyright (c) //p' "$SRC/LICENSE")\$" "$COPYRIGHT" ||
  fail "copyright does not name LICENSE's holder"
grep -q '<project_license>MIT</project_license>' "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" ||
  fail "the metainfo has no project_license MIT"

gzip -t "$DOC/changelog.gz" || fail "changelog.gz is not gzip"
zcat "$DOC/changelog.gz" >"$TMP/changelog"
[ "$(dpkg-parsechangelog -l "$TMP/changelog" -S Version)" = "$(field Version)" ] ||
  fail "the changelog's last version is '$(dpkg-parsechangelog -l "$TMP/changelog" -S Version)', the package's '$(field Version)'"
[ "$(dpkg-parsechangelog -l "$TMP/changelog" -S Maintainer)" = "$MAINTAINER" ] ||
  fail "the changelog names another maintainer than the package"
ok "copyright (MIT) and changelog $(field Version)"

# --- the manual page -----------------------------------------------------------
MANPAGE="$ROOT/usr/share/man/man6/typesaber.6.gz"
gzip -t "$MANPAGE" || fail "typesaber.6.gz is not gzip"
# As lintian runs man, and groff with every warning; neither may say anything.
warnings=$(env -i PATH="$PATH" LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80 \
           man --warnings -E UTF-8 -l -Tutf8 -Z "$MANPAGE" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"
zcat "$MANPAGE" >"$TMP/typesaber.6"
warnings=$(groff -k -man -Tutf8 -ww -z "$TMP/typesaber.6" 2>&1)
[ -z "$warnings" ] || fail "groff -man -ww warns: $warnings"
env -i PATH="$PATH" LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$MANPAGE" 2>/dev/null | col -b >"$TMP/man.txt"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS MODES KEYS ENVIRONMENT FILES "EXIT STATUS" COPYRIGHT; do
  grep -qx "$section" "$TMP/man.txt" || fail "the manual page has no $section section"
done
for text in "--help" "--version" "A S D F G H J K L" "Q W E R T Y U I O P" "Z X C V B N M" \
            "all three rows" Esc Space Ctrl+C DISPLAY GDK_SCALE ALSA_CONFIG_PATH \
            "QKZWname.lock" "/run/user/uid/" "/tmp/typesaber-uid/" "abstract-namespace socket" \
            "タイプセイバーＶｅｒ2002.1.5" "by ミナモ舎" "typesaber $(field Version)" MIT; do
  # (man justifies its lines: the spaces between words may be doubled)
  tr -s ' ' <"$TMP/man.txt" | grep -qF -- "$text" || fail "the manual page does not mention '$text'"
done
! grep -qF SDL_ "$TMP/man.txt" || fail "the manual page names an SDL variable, which nothing reads"
# The window's title exactly, its full-width space included (shown as blanks).
grep -qF "タイプセイバーＶｅｒ2002.1.5　by\\ ミナモ舎" "$TMP/typesaber.6" ||
  fail "the manual page does not give the window's title"
# Every exit status, each with its own entry.
for code in 0 1 2; do
  sed -n '/^EXIT STATUS$/,/^[A-Z]/p' "$TMP/man.txt" | grep -qE "^ +$code +[A-Z]" ||
    fail "EXIT STATUS does not explain $code"
done
ok "manual page: $(grep -c . "$TMP/man.txt") lines, no warnings"

# --- the command line ----------------------------------------------------------
# The installed program run with no display at all: if it tried to open a
# window it would fail with exit code 1. It runs under a name of its own so
# that the lock it must not take is one no other test uses.
mkdir -p "$TMP/bin"
ALIAS="typesaber-cli-$$"
ln -s "$PROGRAM" "$TMP/bin/$ALIAS"
nodisplay() { env -i PATH=/usr/bin:/bin HOME="$TMP" XDG_RUNTIME_DIR="$TMP/run" "$@"; }
mkdir -m 700 "$TMP/run"
VERSION=$(field Version)
HELP_HEAD="Usage: $ALIAS [--help | --version]"
# arguments ; exit code ; stdout's first line ; stderr's first line
CASES=(
  "--help;0;$HELP_HEAD;"
  "--version;0;typesaber $VERSION;"
  "--bogus;2;;$ALIAS: unknown option '--bogus'"
  "extra;2;;$ALIAS: unexpected argument 'extra'"
  "--help --bogus;2;;$ALIAS: unknown option '--bogus'"
)
for c in "${CASES[@]}"; do
  IFS=';' read -r args want_rc want_out want_err <<<"$c"
  # shellcheck disable=SC2086  # the arguments are split on purpose
  nodisplay "$TMP/bin/$ALIAS" $args >"$TMP/out" 2>"$TMP/err"
  rc=$?
  what="typesaber $args"
  [ $rc -eq "$want_rc" ] || fail "$what: exit code $rc, want $want_rc"
  if [ -n "$want_out" ]; then
    [ "$(head -n 1 "$TMP/out")" = "$want_out" ] || fail "$what: stdout begins '$(head -n 1 "$TMP/out")'"
    [ ! -s "$TMP/err" ] || fail "$what: wrote to stderr: $(cat "$TMP/err")"
  else
    [ ! -s "$TMP/out" ] || fail "$what: wrote to stdout: $(cat "$TMP/out")"
    [ "$(head -n 1 "$TMP/err")" = "$want_err" ] || fail "$what: stderr begins '$(head -n 1 "$TMP/err")'"
    grep -qxF "$HELP_HEAD" "$TMP/err" || fail "$what: no usage on stderr"
  fi
  [ $rc -ne "$want_rc" ] || ok "$what: exit code $rc, $( [ -n "$want_out" ] && echo stdout || echo stderr)"
done
# --version is the one line; --help names every mode's keys, as the manual does.
nodisplay "$TMP/bin/$ALIAS" --version >"$TMP/out" 2>&1
[ "$(cat "$TMP/out")" = "typesaber $VERSION" ] || fail "--version prints '$(cat "$TMP/out")'"
nodisplay "$TMP/bin/$ALIAS" --help >"$TMP/help" 2>&1
for text in "A S D F G H J K L" "Q W E R T Y U I O P" "Z X C V B N M" "all three rows" Esc Space Ctrl+C; do
  grep -qF -- "$text" "$TMP/help" || fail "--help does not mention '$text'"
done
# An answer that cannot be written is a failure.
nodisplay "$TMP/bin/$ALIAS" --help >/dev/full 2>"$TMP/err"
rc=$?
[ $rc -eq 1 ] && grep -q 'cannot write' "$TMP/err" || fail "--help into a full disk: exit code $rc, stderr '$(cat "$TMP/err")'"
# Neither answer took the single-instance lock, in either place it could be.
for dir in "$TMP/run" "/run/user/$(id -u)" "/tmp/typesaber-$(id -u)"; do
  [ ! -e "$dir/QKZW$ALIAS.lock" ] || fail "the lock $dir/QKZW$ALIAS.lock was taken"
done

# Every shared library the binary needs comes from a package it depends on.
while read -r lib; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
  [ -n "$path" ] || { fail "$lib is not on this system"; continue; }
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
  if [ -z "$owner" ]; then fail "no package owns $path"
  elif depends_on "$owner"; then ok "$lib from $owner"
  else fail "$lib comes from $owner, which is not in Depends"; fi
done < <(objdump -p "$PROGRAM" | awk '$1 == "NEEDED" {print $2}')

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
# Exec and TryExec name the program where the package puts it.
[ "$(key Exec)" = /usr/games/typesaber ] || fail "Exec is '$(key Exec)', want /usr/games/typesaber"
[ "$(key TryExec)" = /usr/games/typesaber ] || fail "TryExec is '$(key TryExec)', want /usr/games/typesaber"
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
# The 32 px frame shows the UFO at its own size as the 48 px one does (one
# middle column of the 33 left out), not halved like the 24 px one: as wide
# as the frame, as high as at 48, and in the 48's colours only, no blend.
box32=$(convert "$ICONS/32x32/apps/typesaber.png" -format '%@' info:)
box48=$(convert "$ICONS/48x48/apps/typesaber.png" -format '%@' info:)
h48=${box48#*x}
colours() { convert "$1" -unique-colors -depth 8 txt:- | awk 'NR > 1 {print $3}' | sort; }
extra=$(comm -23 <(colours "$ICONS/32x32/apps/typesaber.png") <(colours "$ICONS/48x48/apps/typesaber.png"))
if [ "${box32%%+*}" = "32x${h48%%+*}" ] && [ -z "$extra" ]; then
  ok "32x32 icon: the UFO ${box32%%+*}, in the 48's colours"
else
  fail "32x32 icon: the UFO $box32 (48: $box48), colours not at 48: $(echo $extra)"
fi
# Compressed: the largest icon, mostly transparent, stays small.
big=$(stat -c %s "$ICONS/256x256/apps/typesaber.png")
[ "$big" -lt 20480 ] || fail "256x256 icon is $big bytes, want under 20 KB"
# The UFO's yellow is its largest colour.
y=$(pixels_of "$ICONS/48x48/apps/typesaber.png" FFFF00)
r=$(pixels_of "$ICONS/48x48/apps/typesaber.png" FF0000)
[ "$y" -gt $((2 * r)) ] || fail "48x48 icon: $y yellow against $r red pixels: not the yellow UFO"

# --- cmake --install into a prefix -------------------------------------------
# The same files, but the program in bin/ and the menu entry running it from
# PATH; the lintian override is the package's alone.
PREFIX="$TMP/prefix"
if cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" 2>&1; then
  for f in "${PREFIX_FILES[@]}"; do [ -f "$PREFIX/$f" ] || fail "cmake --install: missing $f"; done
  extra=$(cd "$PREFIX" && find . -type f | sed 's|^\./||' | sort |
          comm -23 - <(printf '%s\n' "${PREFIX_FILES[@]}" | sort))
  [ -z "$extra" ] || fail "cmake --install: unexpected files: $extra"
  [ -x "$PREFIX/bin/typesaber" ] || fail "cmake --install: bin/typesaber is not executable"
  for f in "${COMMON[@]}"; do
    cmp -s "$PREFIX/$f" "$ROOT/usr/$f" || fail "cmake --install: $f differs from the package's"
  done
  entry="$PREFIX/share/applications/typesaber.desktop"
  for k in Exec TryExec; do
    [ "$(sed -n "s/^$k=//p" "$entry")" = typesaber ] || fail "cmake --install: $k is not typesaber"
  done
  out=$(desktop-file-validate "$entry" 2>&1) || fail "cmake --install: desktop-file-validate: $out"
  ok "cmake --install --prefix: the same files, the program in bin/"
else
  fail "cmake --install: $(cat "$TMP/install.log")"
fi

if [ "$FAILED" -ne 0 ]; then
  echo "[$NAME] some checks failed" >&2
  exit 1
fi
log "all checks passed"
