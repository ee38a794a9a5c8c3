#!/usr/bin/env bash
# Writes the music files the tests use into tests/data/music/: chords made
# here, encoded with oggenc (vorbis-tools). Re-run only to change them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/tests/data/music
mkdir -p "$out"

# chord RATE CHANNELS SECONDS: raw signed 16-bit little-endian PCM on stdout,
# loud from the first sample, the two chords on alternate channels (five
# channels of them, summed onto two, go far past full scale).
chord() {
  python3 - "$1" "$2" "$3" <<'PY'
import math, struct, sys
rate, channels, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
chords = [(220.0, 277.18, 329.63), (293.66, 369.99, 440.0)]
frames = int(rate * seconds)
data = bytearray()
for i in range(frames):
    t = i / rate
    for c in range(channels):
        v = sum(math.cos(2 * math.pi * f * t) for f in chords[c % 2]) * 0.25
        data += struct.pack('<h', int(round(v * 32767)))
sys.stdout.buffer.write(data)
PY
}

encode() {  # NAME RATE CHANNELS SECONDS
  chord "$2" "$3" "$4" | oggenc -Q -r -B 16 -C "$3" -R "$2" --raw-endianness 0 -q 2 -s 1234 \
    -o "$out/$1" -
}

encode chord.ogg 44100 2 2.5
encode chord_48k.ogg 48000 2 0.5
encode chord_mono.ogg 44100 1 0.5
encode chord_22k.ogg 22050 2 0.5
encode chord_8k.ogg 8000 2 0.5
encode chord_96k.ogg 96000 2 0.5
encode chord_5ch.ogg 44100 5 0.5
ls -l "$out"
