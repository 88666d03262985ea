#!/usr/bin/env bash
# Builds everything a second time with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (build-asan) and runs the whole test suite there:
# the headless tests and the real-window tests (each starts its own Xvfb; under
# the sanitizers they take about half a minute more). Any sanitizer report
# fails the run.
#
#   bash scripts/test-sanitized.sh              all tests
#   bash scripts/test-sanitized.sh --headless   the headless tests only
#
# CXX chooses the compiler (default g++).
set -euo pipefail
cd "$(dirname "$0")/.."

labels=()
for arg in "$@"; do
  case "$arg" in
    --headless) labels=(-L headless) ;;
    *) echo "usage: $0 [--headless]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
jobs=$(nproc)
build=build-asan

# halt_on_error: the first report ends the program with a failure code.
# detect_leaks: anything still allocated and unreachable at exit is a failure.
# The suppressions name allocations inside system libraries only (see the file).
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:print_stacktrace=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"

start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTYPESABER_SANITIZE=ON ${CI:+-DTYPESABER_WERROR=ON} \
  -DCMAKE_CXX_COMPILER="${CXX:-g++}" >/dev/null
# Test discovery runs the test programs, so it already runs under the options above.
cmake --build "$build" -j "$jobs"
built=$(date +%s)

ctest --test-dir "$build" --output-on-failure -j "$jobs" "${labels[@]}"
done_at=$(date +%s)
echo "sanitized build: $((built - start)) s, tests: $((done_at - built)) s"
