#!/usr/bin/env bash
# Runs a Windows program under wine, in the prefix of the Windows tests
# (made once by scripts/wine_prefix.sh): the emulator of the cross build's
# tests. The prefix is $TYPESABER_WINEPREFIX, or build-win/wine beside the
# checkout.
#   wine_run.sh PROGRAM.exe ARGS...
set -u
here=$(cd "$(dirname "$0")" && pwd)
prefix=${TYPESABER_WINEPREFIX:-$here/../../build-win/wine}
bash "$here/../../scripts/wine_prefix.sh" "$prefix" >/dev/null || exit 1
export WINEPREFIX=$(realpath "$prefix")
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml,winedbg.exe=d"
exec wine "$@"
