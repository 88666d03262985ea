#!/usr/bin/env bash
# The game in a browser: builds it to WebAssembly into build-web/site/
# (index.html, typesaber.js, typesaber.wasm, the module inlined for a page
# opened from the disk, the manifest and icons, the offline worker, and a .gz
# and .br of each), and serves it.
#
#   bash scripts/web.sh                 set up, build
#   bash scripts/web.sh serve [--port N]  set up, build, serve on 127.0.0.1 and print the URL
#                                       (default port 8000; 0 takes any free port)
# Options:
#   --webgen PATH   use this native webgen instead of building one in build-web/native
#   --make-icon PATH  use this native make_icon instead of building one in build-web/native
#   --no-setup      do not check the Debian packages first
#   --no-build      (serve) serve what is built
set -euo pipefail
cd "$(dirname "$0")/.."

mode=build
port=8000
webgen=""
make_icon=""
setup=1
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    build) mode=build ;;
    serve) mode=serve ;;
    --port) port=${2:?--port needs a number}; shift ;;
    --webgen) webgen=${2:?--webgen needs a path}; shift ;;
    --make-icon) make_icon=${2:?--make-icon needs a path}; shift ;;
    --no-setup) setup=0 ;;
    --no-build) build=0 ;;
    *) echo "usage: $0 [build|serve] [--port N] [--webgen PATH] [--make-icon PATH] [--no-setup] [--no-build]" >&2
       exit 2 ;;
  esac
  shift
done
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -gt 65535 ]; then
  echo "$0: --port takes a number 0-65535" >&2
  exit 2
fi

out=build-web
site="$out/site"

if [ "$build" = 1 ]; then
  [ "$setup" = 1 ] && bash scripts/setup.sh web
  if ! command -v emcmake >/dev/null; then
    echo "$0: emscripten is not installed (bash scripts/setup.sh web installs it)" >&2
    exit 1
  fi
  # Debian's emscripten runs its JavaScript optimiser on the machine's node,
  # which finds Debian's acorn only there.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  jobs=$(nproc)
  [ "$jobs" -gt 6 ] && jobs=6
  # The native tools (the text generator, the icon painter) from a native
  # build of the same tree, unless given.
  if [ -z "$webgen" ] || [ -z "$make_icon" ]; then
    cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTYPESABER_BENCH=OFF >/dev/null
    cmake --build "$out/native" -j "$jobs" --target webgen make_icon
    [ -n "$webgen" ] || webgen="$out/native/webgen"
    [ -n "$make_icon" ] || make_icon="$out/native/make_icon"
  fi
  webgen=$(realpath "$webgen")
  emcmake cmake -S . -B "$out" -G Ninja -DTYPESABER_WEBGEN="$webgen" ${CI:+-DTYPESABER_WERROR=ON} >/dev/null
  cmake --build "$out" -j "$jobs"
  icons=$(mktemp -d)
  trap 'rm -rf "$icons"' EXIT
  "$make_icon" "$icons" 32 192 512
  # The manifest's maskable icon and screenshot, there before the site is finished (and compressed).
  "$make_icon" --maskable "$site/icon-maskable-512.png" 512
  "$make_icon" --screenshot "$site/screenshot-title.png" 2
  python3 web/site.py "$site" "$icons"
  allowed='^(index\.html|typesaber\.js|typesaber\.wasm|typesaber-wasm\.js|sw\.js|manifest\.webmanifest|icon-(32|192|512|maskable-512)\.png|screenshot-title\.png)(\.gz|\.br)?$'
  extra=$(find "$site" -mindepth 1 -printf '%f\n' | grep -Ev "$allowed" || true)
  if [ -n "$extra" ]; then
    echo "$0: $site holds more than the page: $extra" >&2
    exit 1
  fi
  js=$(stat -c %s "$site/typesaber.js")
  wasm=$(stat -c %s "$site/typesaber.wasm")
  # What a first visit over http takes, compressed as the server sends it.
  first="index.html typesaber.js typesaber.wasm"
  raw=0; gz=0; br=0
  for f in $first; do
    raw=$((raw + $(stat -c %s "$site/$f")))
    gz=$((gz + $(stat -c %s "$site/$f.gz"))); br=$((br + $(stat -c %s "$site/$f.br")))
  done
  echo "web build: $site (typesaber.wasm $wasm bytes, typesaber.js $js bytes; the page, script and module: $raw bytes, gzip $gz bytes, brotli $br bytes)"
fi

if [ "$mode" = serve ]; then
  if [ ! -f "$site/index.html" ]; then
    echo "$0: nothing built in $site yet (run without --no-build)" >&2
    exit 1
  fi
  exec python3 scripts/web_serve.py "$site" --port "$port"
fi
