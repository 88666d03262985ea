# The keyboard table (tests/keyboard_layouts.txt) typed into a key probe
# under an X server, for the window tests of the desktop and of the Windows
# program under wine: the same rows, the same expected codes. Sourced after
# lib.sh (or tests/windows/lib.sh), with DISPLAY set.
#
#   layout_rows                 the table's rows, "layout|presses|key|codes", trimmed
#   use_layout LAYOUT           setxkbmap to LAYOUT (NAME or NAME(VARIANT))
#   layout_presses PRESSES      xdotool key arguments for the table's presses
#   check_layout_rows TOOLS OUT  types every row into the focused probe writing OUT

LAYOUT_TABLE="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/keyboard_layouts.txt"

layout_rows() {
  sed -e 's/#.*//' -e 's/[[:space:]]*|[[:space:]]*/|/g' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' \
    "$LAYOUT_TABLE" | grep -v '^$'
}

use_layout() {
  local name=${1%%(*} variant=""
  [[ "$1" == *"("* ]] && { variant=${1#*(}; variant=${variant%)}; }
  setxkbmap -layout "$name" -variant "$variant" || return 1
  # The keycodes of the layout's keys, by their XKB names.
  LAYOUT_KEYCODES=$(xkbcomp -xkb "$DISPLAY" - 2>/dev/null | sed -n 's/^[[:space:]]*<\([A-Z0-9]*\)>[[:space:]]*=[[:space:]]*\([0-9]*\);.*/\1 \2/p')
  [ -n "$LAYOUT_KEYCODES" ]
}

# layout_presses "AE01 +AE02 ^AD01 U+FF21": one xdotool key argument a press,
# by keycode; a U+XXXX key is put on a spare keycode first (keymapset).
layout_presses() {
  local press mods name code out=()
  for press in $1; do
    mods=""
    while :; do
      case "$press" in
        +*) mods="${mods}shift+"; press=${press#+} ;;
        ^*) mods="${mods}ctrl+"; press=${press#^} ;;
        *) break ;;
      esac
    done
    if [[ "$press" == U+* ]]; then
      code=$("$LAYOUT_TOOLS/keymapset" "U${press#U+}") || return 1
    else
      code=$(awk -v n="$press" '$1 == n { print $2; exit }' <<<"$LAYOUT_KEYCODES")
    fi
    [ -n "$code" ] || { echo "no key $press on this layout" >&2; return 1; }
    # xdotool reads 0-9 as the digits' keysyms: Esc (keycode 9) by its name.
    [ "$code" -lt 10 ] && { [ "$press" = ESC ] && code=Escape || { echo "keycode $code" >&2; return 1; }; }
    out+=("$mods$code")
  done
  echo "${out[@]}"
}

# The codes the probe wrote after its first line, as one line.
probe_codes() { tail -n +2 "$1" | tr -d '\r' | tr '\n' ' ' | sed 's/ $//'; }
probe_count() { tail -n +2 "$1" | wc -l; }

# check_layout_rows TOOLS OUT [MARKER_KEYS MARKER_CODE]: for every row, types
# its presses and a marker (Ctrl+X: 24) into the focused probe writing OUT
# and compares the codes that came before the marker with the row's.
check_layout_rows() {
  LAYOUT_TOOLS=$1
  local out=$2 row layout presses key want current="" before args got all
  while IFS='|' read -r layout presses key want; do
    if [ "$layout" != "$current" ]; then
      use_layout "$layout" || { fail "setxkbmap $layout failed"; return 1; }
      current=$layout
      # The program takes the new keyboard map as X announces it.
      sleep 0.3
    fi
    [ "$want" = "-" ] && want=""
    args=$(layout_presses "$presses") || { fail "$layout $presses: cannot type it"; continue; }
    before=$(probe_count "$out")
    # shellcheck disable=SC2086
    xdotool key --delay 30 $args ctrl+x
    marked() { [ "$(tail -n +2 "$out" | tail -n +$((before + 1)) | tr -d '\r' | tail -n 1)" = 24 ]; }
    if ! wait_until 5 marked; then
      fail "$layout $presses ($key): no marker came back (got '$(tail -n +$((before + 2)) "$out" | tr -d '\r' | tr '\n' ' ')')"
      continue
    fi
    all=$(tail -n +2 "$out" | tail -n +$((before + 1)) | tr -d '\r' | head -n -1 | tr '\n' ' ' | sed 's/ $//')
    got=$all
    if [ "$got" = "$want" ]; then
      log "ok   $layout $presses ($key): ${got:--}"
    else
      fail "$layout $presses ($key): got '${got:--}', want '${want:--}'"
    fi
  done < <(layout_rows)
}
