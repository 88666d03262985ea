#!/usr/bin/env bash
# Sets everything up (Debian packages, build) and runs the whole test suite:
# the headless tests and the real-window tests (each starts its own Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
