#!/usr/bin/env bash
# Sets everything up, builds for measuring (Release, build-perf) and takes the
# figures bench/README.md gives: the real program in a real window beside
# Tux Typing (bench/measure_window.sh), its latencies (tests/tools/latency_probe,
# three games), start-up and memory against their floors
# (bench/measure_startup.sh), and the hot paths on the headless host (bench_hot_paths).
# Takes about ten minutes; a quiet machine gives steadier figures.
#
#   bash scripts/bench.sh [runs]      (default 3)
#
# The window's figures are taken with the programs, their X server and the
# limit all pinned to the same cores: BENCH_CPUS (a taskset list, default
# the last three cores). BEFORE=path/to/another/typesaber measures that build
# too, in the same run, in a column of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

bash scripts/setup.sh
# Only for measuring: the peer, and strace for counting the program's waits.
need=()
for p in tuxtype strace; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" || true
fi

cmake -S . -B build-perf -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-perf --target typesaber bench_hot_paths latency_probe limit_x11 startwatch present_trace plain_window

cores=$(nproc)
cpus=${BENCH_CPUS:-$((cores > 3 ? cores - 3 : 0))-$((cores - 1))}
echo "== the real window, beside Tux Typing and the limit (pinned to cores $cpus)"
taskset -c "$cpus" bash bench/measure_window.sh build-perf/typesaber "$runs"

echo
echo "== start-up and memory against their floors: plain_window, the limit (pinned to cores $cpus)"
taskset -c "$cpus" bash bench/measure_startup.sh build-perf/typesaber 11

echo
echo "== latencies: key -> beam presented, UFO step drawn - due ($runs games)"
tmp=$(mktemp -d /tmp/bench.XXXXXX)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
source bench/own_xvfb.sh
own_xvfb 171 230 "$tmp/xvfb.log"
xvfb=$XVFB_PID
mkdir -p "$tmp/bin"
ln -s "$(realpath build-perf/tests/latency_probe)" "$tmp/bin/latency_probe-bench$$"
for i in $(seq 1 "$runs"); do
  ALSA_CONFIG_PATH="$PWD/bench/alsa_null.conf" "$tmp/bin/latency_probe-bench$$" 1 2>/dev/null | grep -E '^\|' | grep -E 'beam presented|drawn - due'
done

echo
echo "== the hot paths on the headless host (medians of 5, pinned to core ${cpus##*-})"
taskset -c "${cpus##*-}" build-perf/bench/bench_hot_paths --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E '_median|Benchmark'
