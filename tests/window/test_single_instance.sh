#!/usr/bin/env bash
# One copy per user and program name (the executable's file name, whatever
# argv[0] says), whatever the environment: a second copy ends with exit
# code 0 and never maps a window, however the first copy's runtime
# directory, lock file or lock directory was changed under it. A lock file
# some other program holds leaves the game to run on the socket alone. A
# lock another user squatted is refused: the start-up's box captioned
# "<NAME>.EXE" in the program's own words, the reason in English on stderr,
# exit code 1, and no game window.
# Usage: test_single_instance.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

BIN=$(program_link "${1:?path to typesaber}")
TOOLS=${2:?build/tests dir}
NAME=$WT_PROGRAM_NAME
ME=$(id -u)

# Users of this test alone (as root): the game as UID_SWAP and UID_SQUAT,
# whose lock directories nothing else on the machine uses, so renaming or
# planting them disturbs no other test and no game being played; the
# squatter as nobody. Derived from the shell's pid, as the program name is.
UID_SWAP=$((3000000000 + 2 * $$))
UID_SQUAT=$((UID_SWAP + 1))
NOBODY=65534

# as_user UID: sets AS to the words that run a command as that user (none
# for ourselves; as root, setpriv with a home of its own).
as_user() {
  AS=()
  [ "$1" = "$ME" ] && return
  mkdir -p "$WT_TMP/home-$1" && chown "$1:$1" "$WT_TMP/home-$1"
  AS=(env HOME="$WT_TMP/home-$1" setpriv --reuid="$1" --regid="$1" --clear-groups)
}

# start_first UID [env...]: starts the first copy and waits for its window
# (seen by the watcher with its pid); sets FIRST and FIRST_W.
start_first() {
  local u=$1
  shift
  as_user "$u"
  start_program FIRST "$WT_TMP/first.out" "$WT_TMP/first.err" env "$@" "${AS[@]}" "$BIN"
  first_mapped() { mapped_by "$FIRST"; }
  wait_until 15 first_mapped || die "the first copy never mapped its window: $(cat "$WT_TMP/first.err")"
  FIRST_W=$(grep "^map 0x[0-9a-f]* pid=$FIRST " "$WT_MAPS" | head -n 1 | awk '{print $2}')
}

stop_first() {
  kill -0 "$FIRST" 2>/dev/null || { fail "$1: the first copy ended while the second ran"; return; }
  "$TOOLS/xclose" "$FIRST_W" || fail "xclose failed"
  wait_exit "$FIRST" 10
  [ "$WT_RC" = 0 ] || fail "$1: the first copy's exit code is $WT_RC after the close request, want 0"
}

# second_copy "what" UID [env...]: runs a second copy to its end while the
# first runs; it must end with exit code 0 and map no window at all.
second_copy() {
  local what=$1 u=$2 before rc maps
  shift 2
  map_mark
  before=$WT_MARK
  as_user "$u"
  start_program SECOND "$WT_TMP/second.out" "$WT_TMP/second.err" env "$@" "${AS[@]}" "$BIN"
  wait_exit "$SECOND" 20
  rc=$WT_RC
  map_mark
  maps=$(maps_between "$before" "$WT_MARK")
  if [ "$rc" = 0 ] && [ -z "$maps" ]; then
    log "ok   $what: the second copy ended with 0 and mapped nothing"
  else
    [ "$rc" = 0 ] || fail "$what: the second copy's exit code is $rc, want 0 (stderr: $(cat "$WT_TMP/second.err"))"
    [ -z "$maps" ] || fail "$what: windows were mapped while the second copy ran: $maps"
  fi
  kill -0 "$FIRST" 2>/dev/null || fail "$what: the first copy ended when the second started"
}

# The file the first copy holds its lock on, as the kernel shows it.
held_lock_file() {
  local f
  for f in /proc/"$FIRST"/fd/*; do readlink "$f"; done 2>/dev/null | grep "/QKZW$NAME\.lock" | head -n 1
}

start_xvfb
start_mapwatch
mkdir -m 0700 "$WT_TMP/run-a" "$WT_TMP/run-b"

# --- the runtime directory named differently for each copy -----------------
start_first "$ME" XDG_RUNTIME_DIR="$WT_TMP/run-a"
second_copy "XDG_RUNTIME_DIR differs" "$ME" XDG_RUNTIME_DIR="$WT_TMP/run-b"
second_copy "XDG_RUNTIME_DIR unset for the second" "$ME" -u XDG_RUNTIME_DIR
# Nothing was put in either: the lock's place follows from the uid alone.
in_runtime=$(find "$WT_TMP/run-a" "$WT_TMP/run-b" -mindepth 1)
[ -z "$in_runtime" ] || fail "the lock went into XDG_RUNTIME_DIR: $in_runtime"
want="$(lock_dir_of "$ME")/QKZW$NAME.lock"
[ "$(held_lock_file)" = "$want" ] || fail "the first copy holds '$(held_lock_file)', want '$want'"
stop_first "XDG_RUNTIME_DIR differs"

start_first "$ME" -u XDG_RUNTIME_DIR
second_copy "XDG_RUNTIME_DIR set for the second only" "$ME" XDG_RUNTIME_DIR="$WT_TMP/run-a"

# --- argv[0] says another name: the same file is the same program ---------
# The lock follows the file the kernel ran, not what the caller wrote.
second_copy "exec -a with another name" "$ME" bash -c 'exec -a "other-$$" "$0"' "$BIN"
second_copy "exec -a with a name like a path" "$ME" bash -c 'exec -a "/usr/games/x.y" "$0"' "$BIN"

# A copy of the file under another name is another program: it runs beside
# the first, under a lock of its own.
OTHER=$(program_link "$BIN" "$NAME-other")
start_program RENAMED "$WT_TMP/renamed.out" "$WT_TMP/renamed.err" "$OTHER"
renamed_mapped() { mapped_by "$RENAMED"; }
if wait_until 15 renamed_mapped; then
  log "ok   a copy under another name runs beside the first"
  RENAMED_W=$(grep "^map 0x[0-9a-f]* pid=$RENAMED " "$WT_MAPS" | head -n 1 | awk '{print $2}')
  "$TOOLS/xclose" "$RENAMED_W" || fail "xclose of the renamed copy failed"
  wait_exit "$RENAMED" 10
  [ "$WT_RC" = 0 ] || fail "the renamed copy's exit code is $WT_RC after the close request, want 0"
else
  fail "the copy under another name never mapped its window: $(cat "$WT_TMP/renamed.err")"
fi
rm -f "$(lock_dir_of "$ME")/QKZW$NAME-other.lock"

# --- the lock file deleted while the first copy runs ------------------------
# Only this test's program name uses that file.
file=$(held_lock_file)
if [ -n "$file" ] && rm "$file"; then
  second_copy "the lock file deleted" "$ME"
else
  fail "the first copy holds no lock file to delete"
fi
stop_first "the lock file deleted"

# --- the lock file held by a program that is no copy of the game -----------
# The file is ours to lock, but `flock` holds it: not another game. The copy
# started then waits its short while, finds the locker to be another
# program, and plays on the socket alone; a copy after it finds that socket.
lockfile="$(lock_dir_of "$ME")/QKZW$NAME.lock"
# (-o: the lock is flock's own, not its command's, and goes when it is killed.)
start_program FLOCKER "$WT_TMP/flock.out" "$WT_TMP/flock.err" flock -n -o "$lockfile" sleep 60
flock_holds() { grep -q "FLOCK .* $FLOCKER " /proc/locks; }
wait_until 10 flock_holds || die "flock did not take $lockfile: $(cat "$WT_TMP/flock.err")"
started=$(now_ms)
start_first "$ME"
log "ok   with the lock file held by flock the game runs (its window after $(($(now_ms) - started)) ms)"
second_copy "the lock file held by flock, a game on the socket" "$ME"
stop_first "the lock file held by flock"
kill "$FLOCKER"
wait "$FLOCKER" 2>/dev/null

# --- the lock's directory swapped while the first copy runs -----------------
# Renaming a lock directory is done only as root, for a uid of this test's
# own: as any other user it is the directory of every program of that user.
if [ "$ME" = 0 ]; then
  dir=$(lock_dir_of "$UID_SWAP")
  WT_REMOVE+=("$dir" "$dir.old")
  rm -rf "$dir" "$dir.old"
  start_first "$UID_SWAP"
  [ "$(held_lock_file)" = "$dir/QKZW$NAME.lock" ] || fail "the first copy as uid $UID_SWAP holds '$(held_lock_file)'"
  as_user "$UID_SWAP"
  mv "$dir" "$dir.old" && "${AS[@]}" mkdir -m 0700 "$dir" || fail "cannot swap $dir"
  second_copy "the lock directory swapped" "$UID_SWAP"
  # The new directory holds no lock: the socket, taken first, found the first copy.
  "${AS[@]}" flock -n -o "$dir/QKZW$NAME.lock" true || fail "something holds a lock in the new directory"
  stop_first "the lock directory swapped"
  rm -rf "$dir" "$dir.old"
else
  log "SKIP the lock directory swapped: needs root to use a uid no other program uses (running as uid $ME)"
fi

# --- a sandboxed second copy: a /tmp and a network namespace of its own -----
# Without a runtime directory the lock lies under the user's home, which the
# sandbox still shares: the copy in it finds the first through that file,
# though it sees neither the first's abstract socket nor its /tmp. The user
# is one of this test's own, with a home in a password database of its own
# (bound over /etc/passwd in each copy's mount namespace, as for nobody
# else). The X server's socket is bound into the copy's own /tmp, where
# a new network namespace hides its abstract one.
sandbox_supported() { unshare -m -n true 2>/dev/null; }
if [ "$ME" = 0 ] && sandbox_supported; then
  UID_HOME=$((UID_SWAP + 2 * 70000))
  SANDBOX=$(mktemp -d /var/tmp/typesaber-wt-sandbox.XXXXXX)
  WT_REMOVE+=("$SANDBOX")
  chmod 0755 "$SANDBOX"
  mkdir -m 0755 "$SANDBOX/bin" "$SANDBOX/x11"
  cp "$BIN" "$SANDBOX/bin/$NAME"
  HOME_DIR="$SANDBOX/home"
  mkdir -m 0700 "$HOME_DIR" && chown "$UID_HOME:$UID_HOME" "$HOME_DIR"
  # And one without a home: the password database names a home that is not there.
  UID_NOHOME=$((UID_HOME + 1))
  WT_REMOVE+=("/tmp/typesaber-$UID_NOHOME")
  {
    cat /etc/passwd
    echo "wtsandbox:x:$UID_HOME:$UID_HOME::$HOME_DIR:/bin/sh"
    echo "wtnohome:x:$UID_NOHOME:$UID_NOHOME::/nonexistent-$UID_NOHOME:/bin/sh"
  } >"$SANDBOX/passwd"
  chmod 0644 "$SANDBOX/passwd"
  # in_namespaces UNSHARE_FLAGS PRIVATE_TMP [UID]: the words that run the
  # program as UID (UID_HOME unless given) in new namespaces, $HOME pointing
  # elsewhere.
  in_namespaces() {
    local mounts="mount --bind $SANDBOX/passwd /etc/passwd" u=${3:-$UID_HOME}
    [ "$2" = yes ] && mounts+=" && mount --bind /tmp/.X11-unix $SANDBOX/x11 && mount -t tmpfs -o mode=1777 tmpfs /tmp &&
      mkdir -m 1777 /tmp/.X11-unix && mount --bind $SANDBOX/x11 /tmp/.X11-unix"
    NS=(unshare "$1" sh -c "$mounts && exec setpriv --reuid=$u --regid=$u --clear-groups \"\$@\"" sh
      env HOME="$WT_TMP/not-the-home" "$SANDBOX/bin/$NAME")
  }
  lock_file_of() { for f in /proc/"$1"/fd/*; do readlink "$f"; done 2>/dev/null | grep "/QKZW$NAME\.lock" | head -n 1; }
  # sandboxed_first UID: starts the first copy as UID in a mount namespace
  # of its own (the network and /tmp shared); sets FIRST and HELD, the file
  # it locked. False if it never took its lock.
  sandboxed_first() {
    in_namespaces -m no "$1"
    start_program FIRST "$WT_TMP/boxed1.out" "$WT_TMP/boxed1.err" "${NS[@]}"
    first_locked() { [ -n "$(lock_file_of "$FIRST")" ]; }
    wait_until 20 first_locked || { fail "the first copy in its mount namespace never took its lock: $(cat "$WT_TMP/boxed1.err")"; return 1; }
    HELD=$(lock_file_of "$FIRST")
  }
  # sandboxed_second WHAT UID UNSHARE_FLAGS: a copy as UID with its own /tmp,
  # in namespaces UNSHARE_FLAGS, ends with 0 beside the first; then the
  # first ends on SIGTERM with 0.
  sandboxed_second() {
    in_namespaces "$3" yes "$2"
    start_program BOXED2 "$WT_TMP/boxed2.out" "$WT_TMP/boxed2.err" "${NS[@]}"
    wait_exit "$BOXED2" 20
    if [ "$WT_RC" = 0 ]; then log "ok   $1: ends with 0 beside the first"
    else fail "$1: exit code $WT_RC, want 0 (stderr: $(cat "$WT_TMP/boxed2.err"))"; fi
    kill -0 "$FIRST" 2>/dev/null || fail "$1: the first copy ended when the sandboxed one started"
    kill -TERM "$FIRST"
    wait_exit "$FIRST" 10
    [ "$WT_RC" = 0 ] || fail "$1: the first copy's exit code after SIGTERM is $WT_RC, want 0"
  }
  if sandboxed_first "$UID_HOME"; then
    want_dir="$HOME_DIR/.cache/typesaber-$(printf '%s' "$(uname -n)" | tr -c 'A-Za-z0-9._-' '_')"
    if [ "$HELD" = "$want_dir/QKZW$NAME.lock" ]; then log "ok   without a runtime directory the lock is $HELD"; else fail "the lock is '$HELD', want '$want_dir/QKZW$NAME.lock'"; fi
    mode=$(stat -c '%u %a' "$want_dir" 2>/dev/null)
    [ "$mode" = "$UID_HOME 700" ] || fail "the lock's directory is '$mode' (owner, mode), want '$UID_HOME 700'"
    sandboxed_second "a copy with its own /tmp and network namespace" "$UID_HOME" -mn
    # Alone, the sandboxed copy runs: it ended above because of the first.
    start_program BOXED3 "$WT_TMP/boxed3.out" "$WT_TMP/boxed3.err" "${NS[@]}"
    boxed3_locked() { [ -n "$(lock_file_of "$BOXED3")" ]; }
    if wait_until 20 boxed3_locked; then log "ok   alone, the sandboxed copy runs and takes the lock"; else fail "alone, the sandboxed copy did not run: $(cat "$WT_TMP/boxed3.err")"; fi
    kill -TERM "$BOXED3" 2>/dev/null
    wait_exit "$BOXED3" 10
  fi
  # A user without a home: the file is in /tmp, which a sandbox's own /tmp
  # hides, but a sandbox that shares the network namespace still shares
  # the socket, and that alone finds the first copy. (With a network
  # namespace of its own as well, nothing at all is shared, and a second
  # copy runs: the one case the lock cannot close.)
  if sandboxed_first "$UID_NOHOME"; then
    [ "$HELD" = "/tmp/typesaber-$UID_NOHOME/QKZW$NAME.lock" ] || fail "without a home the lock is '$HELD'"
    sandboxed_second "without a home, a copy with its own /tmp (the network shared)" "$UID_NOHOME" -m
  fi
else
  log "SKIP the sandboxed copy: needs root and unshare -m -n (running as uid $ME)"
fi

# --- another user squats the lock: its directory and its socket ------------
if [ "$ME" = 0 ]; then
  dir=$(lock_dir_of "$UID_SQUAT")
  socket="typesaber/$UID_SQUAT/QKZW$NAME.lock"
  WT_REMOVE+=("$dir")
  rm -rf "$dir"
  mkdir -m 0700 "$dir" && chown "$NOBODY:$NOBODY" "$dir" || die "cannot plant $dir"
  start_program SQUATTER "$WT_TMP/squat.out" "$WT_TMP/squat.err" \
    setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups "$TOOLS/locksquat" "$socket"
  squatting() { grep -q '^ready$' "$WT_TMP/squat.out"; }
  wait_until 10 squatting || die "the squatter did not start: $(cat "$WT_TMP/squat.err")"

  want_err="$NAME: cannot take the single-instance lock: $dir is not a private directory of this user (owner uid $NOBODY, mode 0700); the socket @$socket is held by uid $NOBODY"
  map_mark
  before=$WT_MARK
  as_user "$UID_SQUAT"
  start_program REFUSED "$WT_TMP/refused.out" "$WT_TMP/refused.err" env -u XDG_RUNTIME_DIR "${AS[@]}" "$BIN"
  # The reason goes to stderr before the box appears, and the box's own
  # words after it.
  said() { grep -qFx "$want_err" "$WT_TMP/refused.err"; }
  wait_until 15 said || fail "stderr is '$(cat "$WT_TMP/refused.err")', want '$want_err'"
  # The box, the only window that may appear: a dialog captioned as the
  # start-up's boxes are, not the game's window.
  box_up() { maps_between "$before" 999999 | grep -q 'type=DIALOG'; }
  if wait_until 10 box_up; then
    box=$(maps_between "$before" 999999 | grep 'type=DIALOG' | head -n 1 | awk '{print $2}')
    "$TOOLS/xclose" "$box" || fail "cannot close the box"
  else
    fail "no message box appeared"
  fi
  wait_exit "$REFUSED" 10
  rc=$WT_RC
  map_mark
  others=$(maps_between "$before" "$WT_MARK" | grep -v "type=DIALOG override=0 name=$NAME\.EXE\$")
  grep -qFx "$NAME.EXE: システムに異常があります" "$WT_TMP/refused.err" ||
    fail "the box's text on stderr is not the start-up's: $(cat "$WT_TMP/refused.err")"
  log "squatted: exit $rc; windows mapped: $(maps_between "$before" "$WT_MARK" | tr '\n' ' ')"
  [ "$rc" = 1 ] || fail "with the lock squatted the exit code is $rc, want 1"
  [ -z "$others" ] || fail "with the lock squatted, windows other than the box were mapped: $others"
  said && log "ok   squatted: $want_err"
  [ -z "$(ls -A "$dir")" ] || fail "something was made in the planted directory: $(ls -A "$dir")"
  kill "$SQUATTER"
  wait "$SQUATTER" 2>/dev/null
  rm -rf "$dir"
else
  log "SKIP the squatted lock: needs root to act as another user (running as uid $ME)"
fi

finish
