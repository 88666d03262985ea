#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (build-fuzz, clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a bounded
# time, starting from its seed corpus. Fails on any crash, sanitizer report,
# failed check, hang or memory blow-up, and prints one summary line a target.
#
#   bash scripts/fuzz.sh [seconds-per-target] [target...]
#
# Default 20 seconds for each of the fuzz_* targets, all running at once. What
# a run finds beyond the seeds is kept in build-fuzz/fuzz-corpus/<target> (so
# a later local run goes on from there); a failing input is written to
# build-fuzz/fuzz-artifacts/<target>/ and can be replayed with
#   build-fuzz/tests/fuzz/<target> <file>        (FUZZ_TRACE=1 lists its calls)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds-per-target] [target...]" >&2
  exit 2
fi
shift || true

bash scripts/setup.sh --with-fuzz
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
  -DTYPESABER_FUZZ=ON -DTYPESABER_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

# Leaks are checked after every input; any sanitizer report ends the run.
export ASAN_OPTIONS="detect_leaks=1:print_stacktrace=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run_target() {
  local t=$1 corpus="$build/fuzz-corpus/$1" artifacts="$build/fuzz-artifacts/$1/"
  mkdir -p "$corpus" "$artifacts"
  # -timeout: one input taking longer than 10 s is a hang. The first corpus
  # folder receives new inputs; the seeds are only read. exec: the background
  # job's process id is the fuzzer's own.
  exec "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "tests/fuzz/corpus/$t" \
    >"$build/fuzz-artifacts/$t.log" 2>&1
}

pids=()
# The fuzzers run in the background; none outlives this script.
stop_fuzzers() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_fuzzers EXIT
for t in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/$t" ]; then
    echo "no such fuzz target: $t" >&2
    exit 2
  fi
  run_target "$t" &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build/fuzz-artifacts/$t.log"
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  seeds=$(find "tests/fuzz/corpus/$t" -type f | wc -l)
  kept=$(find "$build/fuzz-corpus/$t" -type f | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "$t: ok, ${seconds} s, ${runs:-?} inputs, coverage ${cov:-?}, ${seeds} seeds, ${kept} inputs kept"
  else
    failed=1
    artifact=$(ls -t "$build/fuzz-artifacts/$t/" 2>/dev/null | head -1 || true)
    echo "$t: FAILED (exit $status) after ${runs:-?} inputs; input: $build/fuzz-artifacts/$t/${artifact:-?}; log: $log"
    grep -E -m1 -A3 'fuzz check failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" | sed 's/^/    /' || true
  fi
done
exit "$failed"
