#!/usr/bin/env bash
# Sets everything up (Debian packages, build) and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTYPESABER_BENCH=OFF >/dev/null
cmake --build build --target typesaber
exec ./build/typesaber
