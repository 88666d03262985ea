#!/usr/bin/env bash
# Sets everything up (Debian packages, build) and runs the whole test suite:
# the headless tests and the real-window tests (each starts its own Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# The page and the Windows program are built too, with their tests; CI
# treats a compiler warning as an error.
cmake -S . -B build -G Ninja -DTYPESABER_WEB=ON -DTYPESABER_WINDOWS=ON ${CI:+-DTYPESABER_WERROR=ON} >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
