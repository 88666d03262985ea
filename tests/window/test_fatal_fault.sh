#!/usr/bin/env bash
# A fatal signal (SIGSEGV; SIGABRT, SIGTRAP and SIGSYS too) on a desktop with X core fonts (the fonts a
# box of the server's would draw Japanese with): the crashed copy is gone at
# once with the signal's own wait status and its report on stderr; a fresh
# process shows the report in the program's own box, drawn with the game's
# glyphs exactly as a reference rendering of the expected text, centred and
# sized to it, holding neither the single-instance lock nor anything else of
# the crashed copy; the box ends on Enter, on SIGTERM, and for the other
# boxes on Esc, Space, a click on OK and a close. A caller reading the
# copy's output to its end has it when the copy dies, the box still up.
# The box's process with no display at all ends at once, quietly.
# Usage: test_fatal_fault.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
BIN_REAL=$(readlink -f "$BIN")
TITLE='タイプセイバーＶｅｒ2002.1.5　by ミナモ舎'
# Cores would only litter the disk; the wait status still says what killed it.
ulimit -c 0

# alive PID: running, and not a zombie waiting for a parent that is gone.
alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
gone() { ! alive "$1"; }

# run_game NAME [env...]: starts the game under waitstatus; sets GAME.
run_game() {
  local name=$1 i
  shift
  rm -f "$WT_TMP/$name.pid" "$WT_TMP/$name.status"
  start_program RUNNER "$WT_TMP/$name.out" "$WT_TMP/$name.err" \
    "$TOOLS/waitstatus" "$WT_TMP/$name.pid" "$WT_TMP/$name.status" env "$@" "$BIN"
  for i in $(seq 1 200); do
    [ -s "$WT_TMP/$name.pid" ] && break
    sleep 0.02
  done
  GAME=$(cat "$WT_TMP/$name.pid" 2>/dev/null) || die "$name: the game never started"
  WT_PIDS+=("$GAME")
}

# crash NAME [SIG]: SIG (SEGV unless given) to the running GAME; checks its
# wait status and that it was gone within a second; sets REPORT_LINE from
# its stderr.
crash() {
  local name=$1 sig_name=${2:-SEGV} t0 end status sig core at want
  want=$(kill -l "$sig_name")
  t0=$(now_ms)
  kill "-$sig_name" "$GAME"
  end=$((t0 + 10000))
  while [ ! -s "$WT_TMP/$name.status" ] && [ "$(now_ms)" -lt "$end" ]; do sleep 0.01; done
  [ -s "$WT_TMP/$name.status" ] || { fail "$name: still running 10 s after SIG$sig_name"; return 1; }
  read -r status sig core at <"$WT_TMP/$name.status"
  if [ "$status $sig" = "signal $want" ]; then log "ok   $name: ended by SIG$sig_name ($core)"; else fail "$name: ended with '$status $sig', want signal $want"; fi
  if [ $((at - t0)) -le 1000 ]; then log "ok   $name: gone $((at - t0)) ms after the signal"; else fail "$name: gone only $((at - t0)) ms after the signal"; fi
  REPORT_LINE=$(sed -n 's/^.*: 続行不可能なエラーが発生しました タイプセイバー \[\([0-9]\+\)行\] (SIG'"$sig_name"')$/\1/p' "$WT_TMP/$name.err")
  if [ -n "$REPORT_LINE" ]; then
    log "ok   $name: the report on stderr names line $REPORT_LINE"
  else
    fail "$name: no report on stderr: $(cat "$WT_TMP/$name.err")"
  fi
}

# box_window EXCEPT_PID: finds a visible window captioned with the game's
# title that belongs to another process; sets BOX (its id) and BOX_PID.
# Not to be called in $(...).
box_window() {
  local end w p
  end=$(($(now_ms) + 20000))
  while [ "$(now_ms)" -lt "$end" ]; do
    for w in $(xdotool search --onlyvisible --name '2002\.1\.5' 2>/dev/null); do
      p=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
      [ "$p" = "$1" ] && continue
      BOX=$w
      BOX_PID=$p
      WT_PIDS+=("$p")
      return 0
    done
    sleep 0.05
  done
  return 1
}

lock_held_by() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q 'QKZW'; }

start_xvfb
# The hostile desktop: X core fonts are there.
if [ "$(xlsfonts 2>/dev/null | wc -l)" -lt 10 ]; then die "no X core fonts: install xfonts-base (scripts/setup.sh)"; fi
log "X core fonts: $(xlsfonts 2>/dev/null | wc -l)"

# --- a crash, and its box dismissed with Enter
run_game first
W=$(window_of_pid "$GAME" 20) || die "no window: $(cat "$WT_TMP/first.err")"
wait_until 20 bash -c "xprop -id $W _NET_WM_NAME | grep -q 2002" || fail "the game never set its caption"
FIRST=$GAME
crash first
box_window "$FIRST" || die "no box after the crash: $(cat "$WT_TMP/first.err")"
FIRST_BOX=$BOX_PID
caption=$(caption_of "$BOX")
if [ "$caption" = "$TITLE" ]; then log "ok   the box is captioned with the window's title"; else fail "box caption '$caption'"; fi
check_box "$BOX" "fault box" "続行不可能なエラーが発生しました タイプセイバー [${REPORT_LINE}行]"$'\r\n' 1024 768
# Nothing of the crashed copy lives on in the box.
if ls -l "/proc/$FIRST_BOX/fd" | grep -q '\.lock'; then fail "the box holds the lock file open"; else log "ok   the box holds no lock"; fi
fds=$(ls "/proc/$FIRST_BOX/fd" | wc -l)
log "the box has $fds descriptors open"

# The lock is free while the box is shown: the next copy starts and runs.
run_game second
SECOND=$GAME
if W2=$(window_of_pid "$SECOND" 20) && wait_until 20 lock_held_by "$SECOND"; then
  log "ok   a new copy runs while the box is shown"
else
  fail "a new copy could not start while the box was shown: $(cat "$WT_TMP/second.err")"
fi

xdotool windowfocus --sync "$BOX" 2>/dev/null
xdotool key Return
if wait_until 10 gone "$FIRST_BOX"; then log "ok   Enter ends the box"; else fail "the box is still there after Enter"; fi

# --- a second crash, its box ended by SIGTERM
wait_until 20 bash -c "xprop -id $W2 _NET_WM_NAME | grep -q 2002"
crash second
box_window "$SECOND" || die "no box after the second crash"
kill -TERM "$BOX_PID"
if wait_until 10 gone "$BOX_PID"; then log "ok   SIGTERM ends the box"; else fail "the box is still there after SIGTERM"; fi

# --- a caller that reads the program's output to its end (out=$(typesaber
# 2>&1), a logging launcher) has it when the program dies, the box still up:
# the box's own stdout and stderr are /dev/null.
READER_BIN=$(program_link "$BIN_REAL" "${WT_PROGRAM_NAME}r")
WT_REMOVE+=("$(lock_dir_of "$(id -u)")/QKZW${WT_PROGRAM_NAME}r.lock")
(
  out=$("$READER_BIN" 2>&1)
  printf '%s\n' "$out" >"$WT_TMP/captured.tmp"
  mv "$WT_TMP/captured.tmp" "$WT_TMP/captured"
) &
READER=$!
WT_PIDS+=("$READER")
started_by_reader() { CAPTURED_GAME=$(pgrep -f -x "$READER_BIN" | head -n 1) && [ -n "$CAPTURED_GAME" ]; }
captured() { [ -e "$WT_TMP/captured" ]; }
if wait_until 20 started_by_reader && W4=$(window_of_pid "$CAPTURED_GAME" 20) &&
  wait_until 20 bash -c "xprop -id $W4 _NET_WM_NAME | grep -q 2002"; then
  WT_PIDS+=("$CAPTURED_GAME")
  kill -SEGV "$CAPTURED_GAME"
  if box_window "$CAPTURED_GAME"; then
    if wait_until 5 captured; then
      alive "$BOX_PID" && log "ok   the reader has the output while the box is up" ||
        fail "the box was gone before the check"
      grep -q '続行不可能なエラーが発生しました タイプセイバー \[[0-9]*行\] (SIGSEGV)$' "$WT_TMP/captured" &&
        log "ok   the report is in what the reader read" || fail "the reader read: $(cat "$WT_TMP/captured")"
    else
      fail "the reader still waits with the box up: the box holds the program's stdout or stderr"
    fi
    kill -TERM "$BOX_PID"
    wait_until 10 gone "$BOX_PID" || fail "the reader's box is still there after SIGTERM"
  else
    fail "no box after the reader's program crashed"
  fi
else
  fail "the reader's program never showed its window"
fi
wait "$READER" 2>/dev/null

# --- abort(), std::terminate, a failed assertion (SIGABRT), a trap and a
# forbidden system call: the same report, the same box, the same death.
for sig_name in ABRT TRAP SYS; do
  run_game "sig$sig_name"
  W3=$(window_of_pid "$GAME" 20) || { fail "SIG$sig_name: no window: $(cat "$WT_TMP/sig$sig_name.err")"; continue; }
  wait_until 20 bash -c "xprop -id $W3 _NET_WM_NAME | grep -q 2002" || fail "SIG$sig_name: the game never set its caption"
  CRASHED=$GAME
  crash "sig$sig_name" "$sig_name"
  if box_window "$CRASHED"; then
    caption=$(caption_of "$BOX")
    if [ "$caption" = "$TITLE" ]; then log "ok   SIG$sig_name: the box is captioned with the window's title"; else fail "SIG$sig_name: box caption '$caption'"; fi
    kill -TERM "$BOX_PID"
    wait_until 10 gone "$BOX_PID" || fail "SIG$sig_name: the box is still there after SIGTERM"
  else
    fail "SIG$sig_name: no box after the crash: $(cat "$WT_TMP/sig$sig_name.err")"
  fi
done

# --- the program's other boxes (start-up failures, faults in the game's
# own code): the same box in the process itself, and every way to end it.
LONG='ウィンドウをオープンできません

cannot open the X display DISPLAY=:99 (no such display: nothing listens there); the window needs an X display and this text is long enough to be wrapped twice on a screen of 1024 pixels'
start_program SHOW "$WT_TMP/show.out" "$WT_TMP/show.err" "$TOOLS/boxshow" "typesaber.EXE" "$LONG" stop
BOX=$(window_of_pid "$SHOW" 20) || fail "boxshow: no box: $(cat "$WT_TMP/show.err")"
if [ -n "$BOX" ]; then
  # boxref draws the error icon; a stop box looks the same.
  check_box "$BOX" "wrapped box" "$LONG" 1024 768
  "$TOOLS/xclose" "$BOX"
  wait_exit "$SHOW" 10
  [ "$WT_RC" = 0 ] && log "ok   a close ends the box" || fail "boxshow after a close: $WT_RC"
fi

dismiss_by() {
  local how=$1 w
  start_program SHOW "$WT_TMP/show.out" "$WT_TMP/show.err" "$TOOLS/boxshow" "box" "終わり方: $how"
  w=$(window_of_pid "$SHOW" 20) || { fail "$how: no box"; return; }
  ref=$("$TOOLS/boxref" "$WT_TMP/expected.ppm" 1024 768 error "終わり方: $how")
  read -r _ _ BUTTON_X BUTTON_Y BUTTON_W BUTTON_H <<<"$ref"
  xdotool windowfocus --sync "$w" 2>/dev/null
  case "$how" in
    click) xdotool mousemove --window "$w" $((BUTTON_X + BUTTON_W / 2)) $((BUTTON_Y + BUTTON_H / 2)) click 1 ;;
    SIGTERM) kill -TERM "$SHOW" ;;
    *) xdotool key "$how" ;;
  esac
  wait_exit "$SHOW" 10
  if [ "$WT_RC" = 0 ]; then log "ok   $how ends the box"; else fail "$how: boxshow ended with $WT_RC: $(cat "$WT_TMP/show.err")"; fi
}
# A click beside the button does not.
start_program SHOW "$WT_TMP/show.out" "$WT_TMP/show.err" "$TOOLS/boxshow" "box" "beside"
if w=$(window_of_pid "$SHOW" 20); then
  xdotool mousemove --window "$w" 4 4 click 1
  xdotool key a
  if ! wait_until 1 gone "$SHOW"; then log "ok   a click beside OK and another key leave the box"; else fail "the box ended on a click beside OK"; fi
  "$TOOLS/xclose" "$w"
  wait_exit "$SHOW" 10
fi
for how in Escape space KP_Enter click SIGTERM; do dismiss_by "$how"; done

# The box process itself, with no display at all: it ends at once, quietly.
start_program LONE "$WT_TMP/lone.out" "$WT_TMP/lone.err" env -u DISPLAY \
  TYPESABER_FAULT_BOX_TEXT="続行不可能なエラー" TYPESABER_FAULT_BOX_CAPTION="x" "$BIN"
wait_exit "$LONE" 10
if [ "$WT_RC" = 0 ] && [ ! -s "$WT_TMP/lone.err" ]; then
  log "ok   the box without a display ends at once, quietly"
else
  fail "the box without a display: exit $WT_RC, stderr: $(cat "$WT_TMP/lone.err")"
fi

# No sanitizer found anything in the crashed copies and boxshow's boxes (a
# crash's box writes nowhere).
if grep -l -E 'runtime error|AddressSanitizer|LeakSanitizer' "$WT_TMP"/*.err 2>/dev/null; then
  fail "a sanitizer report: $(cat "$WT_TMP"/*.err | grep -E -A5 'runtime error|Sanitizer' | head -40)"
fi

finish
