#!/usr/bin/env bash
# The Windows build draws every frame of the scenarios of tests/web (every
# screen the game has, on the virtual clock) exactly as the native build
# does, and ends each with the same exit code: frame_hashes.exe under wine
# against the native web_reference, hash for hash.
# Usage: test_frames.sh <build-win dir> <native build/tests dir> <web_reference>
set -u
WIN_BUILD=${1:?build-win dir}
REFERENCE=${3:?path to web_reference}
here=$(dirname "$0")
command -v wine >/dev/null || { echo "SKIP: wine is not installed" >&2; exit 77; }
exe="$WIN_BUILD/tests/windows/frame_hashes.exe"
[ -f "$exe" ] || { echo "FAIL: no $exe (bash scripts/windows.sh)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run_wine() { env -u DISPLAY bash "$here/wine_run.sh" "$@" | tr -d '\r'; }

names=$(run_wine "$exe" names)
[ -n "$names" ] || { echo "FAIL: frame_hashes.exe names nothing" >&2; exit 1; }
failed=0
for s in $names; do
  "$REFERENCE" frames "$s" >"$tmp/native.$s" || { echo "FAIL: $s: web_reference failed" >&2; failed=1; continue; }
  run_wine "$exe" "$s" >"$tmp/windows.$s" || { echo "FAIL: $s: frame_hashes.exe failed" >&2; failed=1; continue; }
  frames=$(grep -vc '^exit' "$tmp/native.$s")
  if cmp -s "$tmp/native.$s" "$tmp/windows.$s"; then
    echo "ok   $s: $frames frames and \"$(tail -n 1 "$tmp/native.$s")\" as the native build's"
  else
    echo "FAIL: $s: the frames differ from the native build's:" >&2
    diff "$tmp/native.$s" "$tmp/windows.$s" | head -n 5 >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "all checks passed"
exit "$failed"
