#!/usr/bin/env bash
# The beep: returns at once, sounds a short tone (880 Hz, 60 ms, at a
# quarter of full scale), and beeps asked for while one is still sounding
# are dropped rather than queued. Checked in the audio ALSA's file output
# writes for its default device (22050 Hz, 16-bit mono, the tones alone),
# which is closed again a while after the last tone. Without a device the
# game is told once, in a line of its own, and goes on silently.
# Usage: test_beep.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

TOOLS=${2:?build/tests dir}
start_xvfb

RAW="$WT_TMP/audio.raw"
cat >"$WT_TMP/file.conf" <<CONF
pcm.!default {
  type file
  slave.pcm { type null }
  file "$RAW"
  format raw
}
CONF
ALSA_CONFIG_PATH="$WT_TMP/file.conf" "$TOOLS/beepprobe" "$RAW" >"$WT_TMP/beep.out" 2>"$WT_TMP/beep.err"
rc=$?
[ "$rc" = 0 ] || die "beepprobe exit code $rc: $(cat "$WT_TMP/beep.err")"
[ -s "$RAW" ] || die "no audio written: $(cat "$WT_TMP/beep.err")"
[ ! -s "$WT_TMP/beep.err" ] || fail "with a sound device, stderr says: $(cat "$WT_TMP/beep.err")"

# Each Beep call returns without waiting for its tone (60 ms) to sound.
beep_calls() {
  local what=$1 out=$2 us
  while read -r _ us _; do
    [ "$us" -lt 30000 ] || fail "$what: a Beep call took $us us: it waited for the tone"
  done < <(grep '^beep' "$out")
  [ "$(grep -c '^beep' "$out")" = 5 ] || fail "$what: beepprobe did not beep 5 times"
}
beep_calls "with a device" "$WT_TMP/beep.out"

# Sounding samples: one 60 ms tone is about 1320 of them. Three beeps at
# once, one 10 ms later (while that tone sounds) and one after a pause must
# give two tones, not five. Their pitch in the upward zero crossings (about
# 53 a tone), their level in the loudest sample.
read -r sounding total rises peak < <(od -An -v -td2 -w2 "$RAW" | awk '
  $1 != 0 {n++}
  prev < 0 && $1 >= 0 {up++}
  {prev = $1; a = $1 < 0 ? -$1 : $1; if (a > max) max = a}
  END {print n + 0, NR, up + 0, max + 0}')
log "audio: $sounding sounding samples of $total, $rises upward zero crossings, peak $peak"
if [ "$sounding" -lt 2400 ] || [ "$sounding" -gt 2800 ]; then
  fail "$sounding sounding samples, want two 60 ms tones (about 2640)"
fi
[ "$rises" -ge 100 ] && [ "$rises" -le 112 ] || fail "$rises upward zero crossings, want two 60 ms tones of 880 Hz (about 106)"
[ "$peak" -ge 7500 ] && [ "$peak" -le 8000 ] || fail "peak $peak, want about 8000"

# The device is kept for the next tone, then closed: a silent game holds none.
grep -qx 'device open 1' "$WT_TMP/beep.out" || fail "the device was not open 300 ms after a tone: $(grep '^device' "$WT_TMP/beep.out")"
grep -qx 'device open later 0' "$WT_TMP/beep.out" || fail "the device was still open 2.5 s later: $(grep '^device' "$WT_TMP/beep.out")"

# No default device in ALSA's configuration: the same beeps, one line on
# stderr (none of ALSA's own), exit code 0.
ALSA_CONFIG_PATH="$WT_NO_SOUND" "$TOOLS/beepprobe" >"$WT_TMP/none.out" 2>"$WT_TMP/none.err"
rc=$?
[ "$rc" = 0 ] || fail "without a device, beepprobe exit code $rc: $(cat "$WT_TMP/none.err")"
beep_calls "without a device" "$WT_TMP/none.out"
want="typesaber: no sound device (ALSA's default: No such file or directory); the beep is silent."
[ "$(cat "$WT_TMP/none.err")" = "$want" ] || fail "without a device, stderr says '$(cat "$WT_TMP/none.err")', want '$want'"

finish
