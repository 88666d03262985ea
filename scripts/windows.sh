#!/usr/bin/env bash
# The Windows program, cross-built with mingw-w64: build-win/typesaber.exe
# (static, stripped, nothing beside it to install), and the headless suite
# as .exe files that `ctest --test-dir build-win` runs under wine.
#
#   bash scripts/windows.sh [--webgen PATH] [--no-setup]
# Options:
#   --webgen PATH   use this native webgen (renders the glyph atlas and the
#                   CP932 tables) instead of the one the build makes in
#                   build-win/native-webgen
#   --no-setup      do not check the Debian packages first
set -euo pipefail
cd "$(dirname "$0")/.."

webgen=""
setup=1
while [ $# -gt 0 ]; do
  case "$1" in
    --webgen) webgen=${2:?--webgen needs a path}; shift ;;
    --no-setup) setup=0 ;;
    *) echo "usage: $0 [--webgen PATH] [--no-setup]" >&2; exit 2 ;;
  esac
  shift
done

[ "$setup" = 1 ] && bash scripts/setup.sh windows
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "$0: mingw-w64 is not installed (bash scripts/setup.sh windows installs it)" >&2
  exit 1
fi
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

# The native text generator: the one given, or one the build makes for this
# machine from the same tree (build-win/native-webgen).
if [ -n "$webgen" ]; then webgen=$(realpath "$webgen"); fi
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTYPESABER_WEBGEN="$webgen" ${CI:+-DTYPESABER_WERROR=ON} >/dev/null
cmake --build build-win -j "$jobs"

exe=build-win/typesaber.exe
# Nothing but Windows' own DLLs: the program runs from wherever it is copied.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for d in $dlls; do
  case "$d" in
    kernel32.dll | user32.dll | gdi32.dll | imm32.dll | winmm.dll | msvcrt.dll | advapi32.dll | shell32.dll) ;;
    *) echo "$0: $exe needs $d, which Windows does not have" >&2; exit 1 ;;
  esac
done
echo "windows build: $exe ($(stat -c %s "$exe") bytes; imports: $(echo $dlls))"
