#!/usr/bin/env bash
# Installs the Debian packages one command needs, when any is missing:
#   bash scripts/setup.sh play      the game: compiler, CMake, Ninja, Xlib, xkbcommon, Xrandr,
#                                   FreeType, fontconfig, libpng, the IPA fonts
#   bash scripts/setup.sh web       the page: play's, emscripten and the site's compressors
#   bash scripts/setup.sh windows   the .exe: play's (its atlas is rendered natively), mingw-w64
#   bash scripts/setup.sh package   the .deb, the zip and the .msi: play's, mingw-w64 and the packagers
#   bash scripts/setup.sh test      everything: all of the above, the test tools, wine and the
#                                   browsers (the default)
# --with-fuzz adds clang for the fuzz targets.
set -euo pipefail

what=test
fuzz=0
for arg in "$@"; do
  case "$arg" in
    play|web|windows|package|test) what=$arg ;;
    --with-fuzz) fuzz=1 ;;
    *) echo "usage: $0 [play|web|windows|package|test] [--with-fuzz]" >&2; exit 2 ;;
  esac
done

play=(
  build-essential cmake ninja-build pkg-config
  libx11-dev libx11-xcb-dev libxkbcommon-dev libxrandr-dev libfreetype-dev libfontconfig-dev libpng-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
)
web=(emscripten nodejs node-acorn python3 brotli binaryen)
windows=(g++-mingw-w64-x86-64-posix)
package=(
  zip unzip wixl msitools  # the Windows zip and .msi (scripts/windows_package.sh)
  osslsigncode openssl  # signing them (windows_package.sh --sign) and its test
  dpkg-dev lintian desktop-file-utils appstream man-db groff-base  # the .deb and its checks
)
tests=(
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils x11-xkb-utils imagemagick valgrind  # x11-xkb-utils: setxkbmap, the layouts of the key tests
  xfonts-base  # X core fonts: the box shown where the game's fonts are missing draws with them
  openbox wmctrl  # a window manager for the window tests: frames, work area, unmap/map storms
  wine wine64 fonts-wine  # the .exe's tests
  chromium firefox-esr webkit2gtk-driver  # the page's tests in the three engines
)

packages=("${play[@]}")
case "$what" in
  web) packages+=("${web[@]}") ;;
  windows) packages+=("${windows[@]}") ;;
  package) packages+=("${windows[@]}" "${package[@]}") ;;
  test) packages+=("${web[@]}" "${windows[@]}" "${package[@]}" "${tests[@]}") ;;
esac
# npm comes with some builds of node; Debian's own is a package of its own.
if [ "$what" = test ] && ! command -v npm >/dev/null; then packages+=(npm); fi
if [ "$fuzz" = 1 ]; then packages+=(clang libclang-rt-dev); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  # On a machine just booted, the system's own updates may hold the package lock for a while.
  lock=(-o DPkg::Lock::Timeout=600)
  if command -v fuser >/dev/null && $sudo fuser /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock >/dev/null 2>&1; then
    echo "Waiting for the package lock (another apt or the system's updates hold it; at most 10 minutes)"
  fi
  $sudo apt-get "${lock[@]}" update -qq
  $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests drive the system's chromium with puppeteer-core from npm,
# installed into tests/web as its package-lock.json pins it; it downloads no
# browser of its own.
if [ "$what" = test ]; then
  web_tests="$(dirname "$0")/../tests/web"
  if [ ! -f "$web_tests/node_modules/puppeteer-core/package.json" ] ||
     [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
    echo "Installing puppeteer-core into tests/web/node_modules"
    (cd "$web_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
