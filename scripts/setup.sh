#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev libpng-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  zip unzip wixl msitools  # the Windows zip and .msi (scripts/windows_package.sh)
  osslsigncode openssl  # signing them (windows_package.sh --sign) and its test
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick valgrind
  xfonts-base  # X core fonts: the window tests run where SDL's own box draws Japanese as raw bytes
  openbox  # a window manager for the window tests: frames, work area, unmap/map storms
  desktop-file-utils appstream dpkg-dev lintian man-db groff-base
  emscripten nodejs node-acorn chromium python3
  # The Windows program: cross-built with mingw-w64, tested under wine with openbox.
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine openbox wmctrl wixl msitools
  firefox-esr webkit2gtk-driver brotli binaryen  # the other browser engines; the site's compression
)
# npm comes with some builds of node; Debian's own is a package of its own.
command -v npm >/dev/null || packages+=(npm)
if [ "${1:-}" = "--with-fuzz" ]; then packages+=(clang libclang-rt-dev); fi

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
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests drive the system's chromium with puppeteer-core from npm,
# installed into tests/web as its package-lock.json pins it; it downloads no
# browser of its own.
web_tests="$(dirname "$0")/../tests/web"
if [ ! -f "$web_tests/node_modules/puppeteer-core/package.json" ] ||
   [ "$web_tests/package-lock.json" -nt "$web_tests/node_modules/.package-lock.json" ]; then
  echo "Installing puppeteer-core into tests/web/node_modules"
  (cd "$web_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
