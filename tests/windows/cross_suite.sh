#!/usr/bin/env bash
# The Windows build's headless suite under wine, from the native build's
# ctest: builds the .exe files (scripts/windows.sh, with the native webgen)
# and runs their ctest. Skips (77) without mingw-w64 or wine.
#   cross_suite.sh <native webgen>
set -u
cd "$(dirname "$0")/../.."
for t in x86_64-w64-mingw32-g++-posix wine; do
  command -v "$t" >/dev/null || { echo "SKIP: $t is not installed (bash scripts/setup.sh)" >&2; exit 77; }
done
bash scripts/windows.sh --no-setup --webgen "${1:?path to the native webgen}" || exit 1
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
# No display: the headless suite opens no window.
env -u DISPLAY ctest --test-dir build-win -j "$jobs" --output-on-failure
