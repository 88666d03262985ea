#!/usr/bin/env bash
# The beep: returns at once, sounds a short tone, and beeps asked for while
# one is still sounding are dropped rather than queued. Checked in the audio
# SDL's disk driver writes (22050 Hz, 16-bit mono, silence between tones).
# Usage: test_beep.sh <typesaber> <build/tests dir>
source "$(dirname "$0")/lib.sh"

TOOLS=${2:?build/tests dir}
start_xvfb

RAW="$WT_TMP/audio.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$RAW" "$TOOLS/beepprobe" >"$WT_TMP/beep.out" 2>"$WT_TMP/beep.err"
rc=$?
[ "$rc" = 0 ] || die "beepprobe exit code $rc: $(cat "$WT_TMP/beep.err")"
[ -s "$RAW" ] || die "no audio written: $(cat "$WT_TMP/beep.err")"

# Each Beep call returns without waiting for its tone (60 ms) to sound.
while read -r _ us _; do
  [ "$us" -lt 30000 ] || fail "a Beep call took $us us: it waited for the tone"
done <"$WT_TMP/beep.out"
[ "$(grep -c '^beep' "$WT_TMP/beep.out")" = 4 ] || fail "beepprobe did not beep 4 times"

# Sounding samples: one 60 ms tone is about 1320 of them. Three beeps at once
# and one later must give two tones, not four.
read -r sounding total < <(od -An -v -td2 -w2 "$RAW" | awk '$1 != 0 {n++} END {print n + 0, NR}')
log "audio: $sounding sounding samples of $total"
if [ "$sounding" -lt 2400 ] || [ "$sounding" -gt 2800 ]; then
  fail "$sounding sounding samples, want two 60 ms tones (about 2640)"
fi

finish
