#!/usr/bin/env bash
# make bench: every figure a ratio of two things timed in the same run,
# alternated, best of several; the output says how each was measured.
#   1. generator micro-benchmarks on one core, each checking the checksum of
#      its output against the recorded one (a mismatch fails the run);
#   2. loading of the sample against its parts, timed inside that loading;
#   3. the player's frame time against a replay of the same frames' GL calls
#      (apitrace), frames 2..N of the whole demo on both sides;
#   4. the peak resident memory of a whole run.
# VT_BENCH_ROUNDS (3), VT_BENCH_STEP (frame spacing in cs, 8), VT_BENCH_CPU
# (the core of the micro-benchmarks, the last one) change the defaults.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BENCH_BUILD:-$root/build/release}
pkg=$build/sample-play/sample.dpk
tools=$build/tools
rounds=${VT_BENCH_ROUNDS:-3}
step=${VT_BENCH_STEP:-8}
cpu=${VT_BENCH_CPU:-$(($(nproc) - 1))}
[ -f "$pkg" ] || cmake --build "$build" --target sample_package >/dev/null

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
# One X server for every run, so that both sides of a ratio draw alike.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY=$display
fi

echo "== Generators, graph operators, meshes, mipmaps, readers (Google Benchmark, one core: cpu $cpu)"
echo "   Time per call of the code alone; each benchmark first checks its output's checksum against"
echo "   the one recorded from the reference code and fails loudly on a mismatch; three repetitions"
echo "   each, the goals judged on the fastest."
VT_SAMPLE_DPK=$pkg taskset -c "$cpu" "$tools/bench_content" --benchmark_min_time=0.1 --benchmark_repetitions=3 \
  --benchmark_color=false

echo
echo "== Loading"
"$tools/bench_player" load "$pkg" $((rounds + 2))

echo
echo "== Frames: the player against a replay of its own GL calls"
# The replay's figure is the time of the whole trace less that of a trace of
# frame 1 alone (the loading and the first frame), so both sides time frames
# 2..N of the same run of the demo.
apitrace trace --output="$tmp/all.trace" "$tools/bench_player" frames "$pkg" 0 "$step" >"$tmp/traced.txt" 2>/dev/null
apitrace trace --output="$tmp/first.trace" "$tools/bench_player" frames "$pkg" 1 "$step" >/dev/null 2>&1
replay_s() { apitrace replay -b "$1" 2>/dev/null | sed -n 's/.*Rendered [0-9]* frames in \([0-9.]*\) secs.*/\1/p'; }
best_player= best_all= best_first= frames= peak= before=
for r in $(seq "$rounds"); do
  out=$("$tools/bench_player" frames "$pkg" 0 "$step")
  p=$(echo "$out" | sed -n 's/^frames 2\.\.\([0-9]*\) .*: \([0-9.]*\) ms, .*/\2/p')
  frames=$(echo "$out" | sed -n 's/^frames 2\.\.\([0-9]*\) .*/\1/p')
  peak=$(echo "$out" | sed -n 's/^peak resident memory: \([0-9]*\) KiB.*/\1/p')
  before=$(echo "$out" | sed -n 's/.*with the GL context: \([0-9]*\) KiB.*/\1/p')
  a=$(replay_s "$tmp/all.trace")
  f=$(replay_s "$tmp/first.trace")
  best_player=$(awk -v b="${best_player:-1e30}" -v v="$p" 'BEGIN { print (v < b ? v : b) }')
  best_all=$(awk -v b="${best_all:-1e30}" -v v="$a" 'BEGIN { print (v < b ? v : b) }')
  best_first=$(awk -v b="${best_first:-1e30}" -v v="$f" 'BEGIN { print (v < b ? v : b) }')
done
traced=$(sed -n 's/^frames 2\.\.\([0-9]*\) .*/\1/p' "$tmp/traced.txt")
awk -v p="$best_player" -v a="$best_all" -v f="$best_first" -v n="$frames" -v t="$traced" -v r="$rounds" -v s="$step" 'BEGIN {
  replay = (a - f) * 1000.0
  printf "frame time / replay of the same GL calls: %.2f (%.3f ms / %.3f ms per frame)\n", p / replay, p / (n - 1), replay / (t - 1)
  printf "  frames 2..%d of the whole demo, %d cs apart, 1280x720 on Xvfb (Mesa llvmpipe); best of %d runs of each side,\n", n, s, r
  printf "  alternated: the player (bench_player frames) and apitrace replay -b of its trace, less the replay of frame 1 alone\n"
}'
awk -v peak="$peak" -v before="$before" 'BEGIN {
  printf "peak resident memory of a whole run / with the GL context before loading: %.2f (%.1f MiB / %.1f MiB)\n", peak / before, peak / 1024.0, before / 1024.0
  printf "  getrusage maxrss of bench_player playing the whole demo; the second figure read in the same run after GL start-up\n"
}'
