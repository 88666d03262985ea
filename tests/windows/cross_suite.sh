#!/usr/bin/env bash
# The Windows build's headless suite under wine, from the native build's
# ctest: runs the ctest of the .exe files that the native build's
# windows_exe target made in build-win. Skips (77) without mingw-w64 or wine.
#   cross_suite.sh
set -u
cd "$(dirname "$0")/../.."
for t in x86_64-w64-mingw32-g++-posix wine; do
  command -v "$t" >/dev/null || { echo "SKIP: $t is not installed (bash scripts/setup.sh)" >&2; exit 77; }
done
[ -f build-win/CTestTestfile.cmake ] || { echo "no Windows build in build-win (build the windows_exe target)" >&2; exit 1; }
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
# No display: the headless suite opens no window.
env -u DISPLAY ctest --test-dir build-win -j "$jobs" --output-on-failure
