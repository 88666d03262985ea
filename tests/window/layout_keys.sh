# The keyboard table (tests/keyboard_layouts.txt) typed into a key probe
# under an X server, for the window tests of the desktop and of the Windows
# program under wine: the same rows, the same expected codes. Sourced after
# lib.sh (or tests/windows/lib.sh), with DISPLAY set.
#
#   layout_rows                 the table's rows, "layout|presses|key|codes", trimmed,
#                               a layout's rows together
#   use_layout LAYOUT           setxkbmap to LAYOUT (NAME or NAME(VARIANT))
#   spare_keys LAYOUT           the layout's U+XXXX keys put on spare keycodes
#   layout_presses PRESSES      xdotool key arguments for the table's presses
#   check_layout_rows TOOLS OUT [ON_LAYOUT]
#                               types every row into the focused probe writing
#                               OUT; ON_LAYOUT, a function, is called after
#                               each change of layout (a probe that reads the
#                               layout only as it starts is started afresh
#                               there, and sets LAYOUT_OUT to its output).
#                               With LAYOUT_SEND_CHARACTER set, a function, a
#                               row of one U+XXXX press is sent through it
#                               rather than typed.
#   check_french_one W          the French "1" key on the game's title screen

LAYOUT_TABLE=${LAYOUT_TABLE:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/keyboard_layouts.txt"}

layout_rows() {
  sed -e 's/#.*//' -e 's/[[:space:]]*|[[:space:]]*/|/g' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' \
    "$LAYOUT_TABLE" | grep -v '^$' | sort -s -t '|' -k 1,1
}

use_layout() {
  local name=${1%%(*} variant=""
  [[ "$1" == *"("* ]] && { variant=${1#*(}; variant=${variant%)}; }
  setxkbmap -layout "$name" -variant "$variant" || return 1
  # The keycodes of the layout's keys, by their XKB names.
  LAYOUT_KEYCODES=$(xkbcomp -xkb "$DISPLAY" - 2>/dev/null | sed -n 's/^[[:space:]]*<\([A-Z0-9]*\)>[[:space:]]*=[[:space:]]*\([0-9]*\);.*/\1 \2/p')
  [ -n "$LAYOUT_KEYCODES" ]
}

# spare_keys LAYOUT: the characters of the layout's U+XXXX presses put on
# spare keycodes of the server's keyboard map, as LAYOUT_SPARE ("U+XXXX
# keycode" lines), before a probe reads the map.
spare_keys() {
  local u
  LAYOUT_SPARE=""
  for u in $(layout_rows | awk -F '|' -v l="$1" '$1 == l { print $2 }' | tr ' ' '\n' | sed 's/^[+^]*//' | grep '^U+' | sort -u); do
    LAYOUT_SPARE+="$u $("$LAYOUT_TOOLS/keymapset" "U${u#U+}")"$'\n' || return 1
  done
}

# layout_presses "AE01 +AE02 ^AD01 U+FF21": one xdotool key argument a press,
# by keycode; a U+XXXX key by the spare keycode spare_keys gave it.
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
      code=$(awk -v n="$press" '$1 == n { print $2; exit }' <<<"$LAYOUT_SPARE")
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

# How many codes the probe wrote after its first line.
probe_count() { tail -n +2 "$1" | wc -l; }

# check_layout_rows TOOLS OUT [ON_LAYOUT]: for every row, types its presses
# and a marker (Ctrl+X: 24) into the focused probe writing OUT and compares
# the codes that came before the marker with the row's.
check_layout_rows() {
  LAYOUT_TOOLS=$1
  LAYOUT_OUT=$2
  local on_layout=${3:-} layout presses key want current="" before args got out
  while IFS='|' read -r layout presses key want; do
    if [ "$layout" != "$current" ]; then
      use_layout "$layout" || { fail "setxkbmap $layout failed"; return 1; }
      current=$layout
      spare_keys "$layout" || { fail "cannot put the $layout rows' characters on spare keys"; return 1; }
      if [ -n "$on_layout" ]; then
        "$on_layout" "$layout" || { fail "no probe for $layout"; return 1; }
      else
        # The program takes the new keyboard map as X announces it.
        sleep 0.3
      fi
    fi
    out=$LAYOUT_OUT
    [ "$want" = "-" ] && want=""
    before=$(probe_count "$out")
    if [[ "$presses" == U+* && -n "${LAYOUT_SEND_CHARACTER:-}" ]]; then
      "$LAYOUT_SEND_CHARACTER" "$presses" || { fail "$layout $presses: cannot send it"; continue; }
      xdotool key ctrl+x
    else
      args=$(layout_presses "$presses") || { fail "$layout $presses: cannot type it"; continue; }
      # shellcheck disable=SC2086
      xdotool key --delay 30 $args ctrl+x
    fi
    marked() { [ "$(tail -n +2 "$out" | tail -n +$((before + 1)) | tr -d '\r' | tail -n 1)" = 24 ]; }
    if ! wait_until 5 marked; then
      fail "$layout $presses ($key): no marker came back (got '$(tail -n +$((before + 2)) "$out" | tr -d '\r' | tr '\n' ' ')')"
      continue
    fi
    got=$(tail -n +2 "$out" | tail -n +$((before + 1)) | tr -d '\r' | head -n -1 | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" = "$want" ]; then
      log "ok   $layout $presses ($key): ${got:--}"
    else
      fail "$layout $presses ($key): got '${got:--}', want '${want:--}'"
    fi
  done < <(layout_rows)
}

# check_french_one W: the game's window W on its title screen, under the
# French layout: the "1" key alone ("&") chooses nothing, with Shift ("1")
# it starts mode 1. Needs title_drawn W and countdown_shown W.
check_french_one() {
  local w=$1 one left=0 i
  use_layout fr || { fail "setxkbmap fr failed"; return 1; }
  one=$(layout_presses AE01) || { fail "no AE01 key"; return 1; }
  # The program takes the new keyboard map as X announces it.
  sleep 0.3
  wait_until 20 title_drawn "$w" || { fail "the title screen never appeared"; return 1; }
  xdotool key "$one"
  for i in $(seq 1 10); do
    sleep 0.15
    title_drawn "$w" || { left=1; break; }
  done
  if [ "$left" = 0 ]; then log "ok   fr: the \"1\" key (\"&\") left the title screen as it was"
  else fail "fr: the \"1\" key (\"&\") left the title screen"; fi
  xdotool key "shift+$one"
  if wait_until 10 countdown_shown "$w"; then log "ok   fr: Shift with the \"1\" key (\"1\") started mode 1's countdown"
  else fail "fr: Shift with the \"1\" key (\"1\") started no countdown"; fi
}
