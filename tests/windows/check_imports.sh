#!/usr/bin/env bash
# The .exe starts on Windows 7 SP1: every function in its import table is in
# windows7_imports.txt, the table of what Windows 7 has. A call newer than
# that would make the loader's "entry point not found" box come instead of
# the game. Skips (77) without mingw-w64's objdump.
#   check_imports.sh <typesaber.exe>
set -u
exe=${1:?path to typesaber.exe}
table="$(dirname "$0")/windows7_imports.txt"
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "SKIP: $objdump is not installed" >&2; exit 77; }
[ -f "$exe" ] || { echo "FAIL: no $exe" >&2; exit 1; }

# "DLL function" for each import, the DLL's name in lower case.
imports=$("$objdump" -p "$exe" | awk '
  /DLL Name:/ {dll = tolower($3); next}
  /^$/ {next}
  dll && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ {print dll, $3}' | sort -u)
[ -n "$imports" ] || { echo "FAIL: no import table read from $exe" >&2; exit 1; }
known=$(grep -v '^#' "$table" | awk 'NF >= 2 {print tolower($1), $2}' | sort -u)

missing=$(comm -23 <(echo "$imports") <(echo "$known"))
count=$(echo "$imports" | wc -l)
if [ -n "$missing" ]; then
  echo "FAIL: $exe imports what is not in Windows 7 SP1's table ($table):" >&2
  echo "$missing" | sed 's/^/  /' >&2
  exit 1
fi
echo "ok   all $count imports of $exe are in Windows 7 SP1"
