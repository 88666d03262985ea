#!/usr/bin/env bash
# The real window: its caption, its size and place, one copy at a time, the
# close box, and a clear failure without a display.
# Usage: test_window_basics.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
TITLE='タイプセイバーＶｅｒ2002.1.5　by ミナモ舎'

# --- no display: a message on stderr, a nonzero exit, no crash ------------
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$BIN" >"$WT_TMP/nodisplay.out" 2>"$WT_TMP/nodisplay.err"
rc=$?
log "without a display: exit $rc"
if [ "$rc" -eq 0 ] || [ "$rc" -ge 124 ]; then fail "without a display the exit code is $rc (want 1..123)"; fi
grep -q 'DISPLAY' "$WT_TMP/nodisplay.err" || fail "stderr does not name DISPLAY: $(cat "$WT_TMP/nodisplay.err")"
grep -q 'ウィンドウをオープンできません' "$WT_TMP/nodisplay.err" ||
  fail "stderr lacks the start-up failure text: $(cat "$WT_TMP/nodisplay.err")"

start_xvfb
start_mapwatch

# --- the first copy -------------------------------------------------------
start_program FIRST "$WT_TMP/first.out" "$WT_TMP/first.err" "$BIN"
W=$(window_of_pid "$FIRST" 10) || die "no window from the first copy"
log "window $W"

caption_is_title() { [ "$(caption_of "$W")" = "$TITLE" ]; }
wait_until 10 caption_is_title || fail "caption is '$(caption_of "$W")', want '$TITLE'"

# With no window manager there is no frame: the client area is centred.
want_x=$(((1024 - 640) / 2))
want_y=$(((768 - 432) / 2))
centred() { [ "$(geometry_of "$W")" = "$want_x $want_y 640 432" ]; }
wait_until 10 centred || fail "geometry is '$(geometry_of "$W")', want '$want_x $want_y 640 432'"

# --- a second copy ends at once, quietly, without ever mapping a window ---
visible_before=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
map_mark
mark_before=$WT_MARK
t0=$(now_ms)
start_program SECOND "$WT_TMP/second.out" "$WT_TMP/second.err" "$BIN"
wait_exit "$SECOND" 5
rc=$WT_RC
elapsed=$(($(now_ms) - t0))
log "second copy: exit $rc after $elapsed ms"
[ "$rc" = 0 ] || fail "second copy exit code $rc, want 0"
map_mark
mapped=$(maps_between "$mark_before" "$WT_MARK")
[ -z "$mapped" ] || fail "windows were mapped while the second copy ran: $mapped"
[ -s "$WT_TMP/second.err" ] && fail "the second copy wrote to stderr: $(cat "$WT_TMP/second.err")"
visible_after=$(xdotool search --onlyvisible --name '' 2>/dev/null | sort)
[ "$visible_before" = "$visible_after" ] || fail "visible windows changed: '$visible_before' -> '$visible_after'"
kill -0 "$FIRST" 2>/dev/null || fail "the first copy ended when the second started"
caption_is_title || fail "the first copy's caption changed to '$(caption_of "$W")'"

# --- the close box ends the first copy with exit code 0 -------------------
t0=$(now_ms)
"$TOOLS/xclose" "$W" || fail "xclose failed"
wait_exit "$FIRST" 5
rc=$WT_RC
elapsed=$(($(now_ms) - t0))
log "close request: exit $rc after $elapsed ms"
[ "$rc" = 0 ] || fail "after the close request the exit code is $rc, want 0"
# (How soon a close ends the program, at any moment, is test_quick_end's.)

# --- the lock goes with its process, even a killed one --------------------
start_program THIRD "$WT_TMP/third.out" "$WT_TMP/third.err" "$BIN"
W3=$(window_of_pid "$THIRD" 10) || fail "no window after the first copy ended: the lock stayed behind"
# The caption is set after the lock is taken: kill it holding the lock.
third_titled() { [ "$(caption_of "$W3")" = "$TITLE" ]; }
wait_until 10 third_titled || fail "the third copy never set its caption"
kill -KILL "$THIRD"
wait "$THIRD" 2>/dev/null
start_program FOURTH "$WT_TMP/fourth.out" "$WT_TMP/fourth.err" "$BIN"
W4=$(window_of_pid "$FOURTH" 10) || fail "no window after a killed copy: its lock stayed behind"
[ -n "${W4:-}" ] && log "ok   a new copy runs after a killed one"
[ -n "${W4:-}" ] && "$TOOLS/xclose" "$W4"
wait_exit "$FOURTH" 5
[ "$WT_RC" = 0 ] || fail "the copy after the killed one: exit code $WT_RC after the close request, want 0"

finish
