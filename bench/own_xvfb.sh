# Sourced by the window measurements: an X server of their own.
#   own_xvfb FIRST LAST LOG
# starts Xvfb (1024x768x24) on the first free display from :FIRST to :LAST,
# waits until it answers, and sets XVFB_PID and exports DISPLAY; exits 2
# when no display is free.
own_xvfb() {
  local n
  XVFB_PID=""
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$3" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
      kill -0 "$XVFB_PID" 2>/dev/null || break
      if DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1; then export DISPLAY=":$n"; return 0; fi
      sleep 0.05
    done
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  echo "no free X display" >&2
  exit 2
}
