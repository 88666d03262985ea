#!/usr/bin/env bash
# The box of a failure to start (a screen of 30-bit colour that the window
# cannot be drawn on, the fonts missing: then the box is drawn with the X
# server's core font) ends on
# SIGTERM, SIGINT or SIGHUP with exit code 1, the failure's own, and the
# process showing it goes with the program, a child of its own included:
# when the program ends that way, and when it is killed outright.
# Usage: test_startup_box.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
NAME=$WT_PROGRAM_NAME
printf '%s\n' '<?xml version="1.0"?>' '<!DOCTYPE fontconfig SYSTEM "fonts.dtd">' '<fontconfig></fontconfig>' \
  >"$WT_TMP/no-fonts.conf"

alive() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
gone() { ! alive "$1"; }

# exit_of PID SECONDS: sets RC to the program's exit code, or to "timeout"
# (and kills it outright: a box deaf to SIGTERM would not end otherwise).
exit_of() {
  if wait_until "$2" gone "$1"; then
    wait "$1"
    RC=$?
  else
    kill -KILL "$1"
    wait "$1" 2>/dev/null
    RC=timeout
  fi
}

# The box's window, when one is on the screen: its name, as the tree shows it.
box_window() {
  local w
  w=$(xwininfo -root -tree | grep -F "\"$NAME.EXE\"" | grep -o '0x[0-9a-f]*' | head -n 1)
  [ -n "$w" ] && xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && echo "$w"
}

# start_failing WHAT [env...]: starts the program so that it fails to start,
# and waits for its box; sets PROGRAM and BOXER (the process showing the box:
# the program's child).
start_failing() {
  local what=$1 end w
  shift
  start_program PROGRAM "$WT_TMP/$what.out" "$WT_TMP/$what.err" env "$@" "$BIN"
  BOXER=""
  end=$(($(now_ms) + 20000))
  while [ "$(now_ms)" -lt "$end" ] && [ -z "$BOXER" ]; do
    w=$(box_window)
    [ -n "$w" ] && BOXER=$(pgrep -P "$PROGRAM" | head -n 1)
    [ -n "$w" ] && [ -z "$BOXER" ] && BOXER=$PROGRAM
    alive "$PROGRAM" || break
    sleep 0.05
  done
  [ -n "$BOXER" ] || { fail "$what: no box: $(cat "$WT_TMP/$what.err")"; return 1; }
  [ "$BOXER" != "$PROGRAM" ] || log "$what: the box is in the program's own process"
}

# WHAT:DEPTH:SETTING: the screen's depth, and what the program is given.
for failure in "30-bit colour:30:LC_ALL=C.UTF-8" "fonts missing:24:FONTCONFIG_FILE=$WT_TMP/no-fonts.conf"; do
  what=${failure%%:*}
  depth=${failure#*:}
  depth=${depth%%:*}
  setting=${failure#*:*:}
  start_xvfb 1024 768 91 "$depth"
  for sig in TERM INT HUP; do
    start_failing "$what" "$setting" || continue
    kill "-$sig" "$PROGRAM"
    exit_of "$PROGRAM" 5
    if [ "$RC" = 1 ]; then log "ok   $what: SIG$sig ends the box with exit code 1"; else fail "$what: after SIG$sig the exit code is $RC, want 1"; fi
    if wait_until 5 gone "$BOXER"; then log "ok   $what: the box's process went with it"; else fail "$what: the box's process $BOXER outlived SIG$sig"; kill -KILL "$BOXER"; fi
  done
  # Killed outright: no handler runs, yet the box's child goes too.
  start_failing "$what" "$setting" || continue
  if [ "$BOXER" != "$PROGRAM" ]; then
    kill -KILL "$PROGRAM"
    wait "$PROGRAM" 2>/dev/null
    if wait_until 5 gone "$BOXER"; then log "ok   $what: the box's child dies with the killed program"; else fail "$what: the box's child $BOXER outlived SIGKILL of the program"; kill -KILL "$BOXER"; fi
  else
    kill -KILL "$PROGRAM"
  fi
done

finish
