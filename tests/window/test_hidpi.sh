#!/usr/bin/env bash
# On a desktop scaled by a whole number k the client area is 640k x 432k
# device pixels showing the same picture, every game pixel a k x k block;
# the window is centred by the desktop's logical size and cannot grow beyond
# its full size, and the scroll bars of a smaller window work in picture
# pixels. The scale is told by GDK_SCALE or by the X resource Xft.dpi,
# rounded to a whole number, halves up (144 dpi, 150 %, is 2); at k = 1
# (nothing set, or 134 dpi, 140 %) nothing changes.
# Usage: test_hidpi.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
unset GDK_SCALE XENVIRONMENT

REF="$WT_TMP/reference"  # the k = 1 title screen, 640 x 432

# run_case NAME K GDK_SCALE XFT_DPI
run_case() {
  local name=$1 k=$2 gdk=$3 dpi=$4 w h shot="$WT_TMP/$1" n x y gw gh
  w=$((640 * k))
  h=$((432 * k))
  log "--- $name: expecting k = $k"
  set_xft_dpi "$dpi"
  if [ -n "$gdk" ]; then
    start_program GAME "$WT_TMP/$name.out" "$WT_TMP/$name.err" env GDK_SCALE="$gdk" "$BIN"
  else
    start_program GAME "$WT_TMP/$name.out" "$WT_TMP/$name.err" "$BIN"
  fi
  W=$(window_of_pid "$GAME" 10) || { fail "$name: no window: $(cat "$WT_TMP/$name.err")"; return; }

  # The menu's last line (cyan, picture rows 306-323) is drawn last.
  title_drawn() {
    window_shot "$W" "$shot" &&
      [ "$(count_px "$shot.ppm" "$((176 * k)) $((306 * k)) $((200 * k)) $((18 * k)) 0 255 255")" -gt $((150 * k * k)) ]
  }
  # The shot that shows the last line shows the whole screen.
  wait_until 15 title_drawn || { fail "$name: the title screen never appeared"; return; }

  read -r x y gw gh <<<"$(geometry_of "$W")"
  if [ "$gw $gh" = "$w $h" ]; then log "ok   client area $gw x $gh"; else fail "$name: client area $gw x $gh, want $w x $h"; fi
  # No window manager, so no frame: centred by the desktop's logical size,
  # then k device pixels for each logical one.
  local want
  want="$((k * $(centre $((SCREEN_W / k)) 640))) $((k * $(centre $((SCREEN_H / k)) 432)))"
  if [ "$x $y" = "$want" ]; then log "ok   centred at $x,$y"; else fail "$name: window at $x,$y, want ${want/ /,}"; fi

  # Every game pixel a k x k block: sampling every k-th pixel and enlarging
  # again by whole pixels gives back the very same image.
  convert "$shot.png" -sample '640x432!' "$shot.small.png"
  convert "$shot.small.png" -sample "${w}x${h}!" "$shot.again.png"
  n=$(compare -metric AE "$shot.png" "$shot.again.png" null: 2>&1)
  if [ "$n" = 0 ]; then log "ok   whole ${k}x$k blocks"; else fail "$name: $n pixels not in whole ${k}x$k blocks"; fi
  # ... and the same picture as at k = 1.
  if [ "$k" -eq 1 ] && [ ! -e "$REF.png" ]; then
    cp "$shot.png" "$REF.png"
  else
    n=$(compare -metric AE "$shot.small.png" "$REF.png" null: 2>&1)
    if [ "$n" = 0 ]; then
      log "ok   the same picture as at k = 1"
    else
      # Kept for a look: the two pictures and where they differ.
      mkdir -p "$TOOLS/screenshots"
      cp "$shot.small.png" "$TOOLS/screenshots/hidpi-$name-failed.png"
      cp "$REF.png" "$TOOLS/screenshots/hidpi-reference.png"
      compare "$shot.small.png" "$REF.png" "$TOOLS/screenshots/hidpi-$name-diff.png" 2>/dev/null
      fail "$name: $n picture pixels differ from k = 1 (see $TOOLS/screenshots/hidpi-$name-*.png)"
    fi
  fi

  # Never larger than the full size: without a window manager the X server
  # takes the larger size at once (by the time xdotool returns), and the
  # program sets it back.
  xdotool windowsize "$W" $((w + 200)) $((h + 150))
  full_size() { read -r _ _ gw gh <<<"$(geometry_of "$W")"; [ "$gw $gh" = "$w $h" ]; }
  wait_until 5 full_size || fail "$name: the window grew to $gw x $gh, beyond $w x $h"

  if [ "$k" -eq 2 ] && [ -z "$dpi" ]; then check_scroll_bars; fi

  "$TOOLS/xclose" "$W" || fail "$name: xclose failed"
  wait_exit "$GAME" 5
  [ "$WT_RC" = 0 ] || fail "$name: exit code $WT_RC after the close request, want 0"
}

# At k = 2 a window of 800 x 600 device pixels is 400 x 300 picture pixels:
# bars 12 picture pixels thick on the right and at the bottom, and a click on
# the track (in device pixels) pages the view across by whole text cells.
check_scroll_bars() {
  local s="$WT_TMP/small" a b n
  size_is() { read -r _ _ gw gh <<<"$(geometry_of "$W")"; [ "$gw $gh" = "$1 $2" ]; }
  xdotool windowsize "$W" 800 600
  wait_until 5 size_is 800 600 || { fail "the window did not shrink to 800 x 600"; return; }
  local vbar hbar
  bars_shown() {
    window_shot "$W" "$s" || return 1
    vbar=$(( $(count_px "$s.ppm" "776 0 24 576 200 200 200") + $(count_px "$s.ppm" "776 0 24 576 120 120 120") ))
    hbar=$(( $(count_px "$s.ppm" "0 576 776 24 200 200 200") + $(count_px "$s.ppm" "0 576 776 24 120 120 120") ))
    [ "$vbar" -eq $((24 * 576)) ] && [ "$hbar" -eq $((776 * 24)) ]
  }
  if ! wait_until 5 bars_shown; then
    [ "$vbar" -eq $((24 * 576)) ] || fail "vertical bar: $vbar bar pixels in x 776-799, want $((24 * 576))"
    [ "$hbar" -eq $((776 * 24)) ] || fail "horizontal bar: $hbar bar pixels in y 576-599, want $((776 * 24))"
  fi
  same_region "shrunk: the picture's top left, enlarged" "$s" "0 0 776 576" 0 0
  # Picture (380, 294) is right of the thumb on the bottom track: one page
  # across, held at the last offset that shows the right edge, 256.
  xdotool mousemove --window "$W" 760 588 click 1
  same_region "track click: view at the right edge" "$s" "0 0 768 576" 512 0
  xdotool windowsize "$W" 1280 864
  wait_until 5 size_is 1280 864 || fail "the window did not return to full size"
}

# same_region WHAT SHOT "x y w h" FULLX FULLY: the window comes to show, in
# that rectangle of a new SHOT, the k = 2 full picture from (FULLX, FULLY) on.
same_region() {
  local what=$1 shot=$2 rect=$3 fx=$4 fy=$5 differ
  region_same() {
    local x y w h
    read -r x y w h <<<"$rect"
    window_shot "$W" "$shot" || return 1
    convert "$shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$WT_TMP/a.png"
    convert "$WT_TMP/gdk2.png" -crop "${w}x${h}+$fx+$fy" +repage "$WT_TMP/b.png"
    differ=$(compare -metric AE "$WT_TMP/a.png" "$WT_TMP/b.png" null: 2>&1)
    [ "$differ" = 0 ]
  }
  if wait_until 5 region_same; then log "ok   $what"; else fail "$what: $differ pixels differ"; fi
}

# A screen large enough for k = 3.
start_xvfb 2048 1536 161
run_case plain 1 "" ""
run_case gdk2 2 2 ""
run_case xft192 2 "" 192
run_case xft144 2 "" 144
run_case xft134 1 "" 134
run_case gdk3 3 3 ""

finish
