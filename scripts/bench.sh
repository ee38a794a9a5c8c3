#!/usr/bin/env bash
# make bench: the sample's loading time against inflating and decoding its
# entries alone, and the player's frame time against a replay of the same
# frames' GL calls (apitrace). Each figure is a ratio measured in one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BENCH_BUILD:-$root/build/release}
pkg=$build/sample-play/sample.dpk
bench=$build/tools/bench_player
frames=300
run() { if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x720x24" "$@"; fi; }
[ -f "$pkg" ] || cmake --build "$build" --target sample_package >/dev/null
run "$bench" load "$pkg"
player=$(run "$bench" frames "$pkg" "$frames" | sed -n 's/.*, \([0-9.]*\) ms per frame/\1/p')
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run apitrace trace --output="$tmp/frames.trace" "$bench" frames "$pkg" "$frames" >/dev/null 2>&1
replay=$(run apitrace replay --benchmark "$tmp/frames.trace" 2>/dev/null | sed -n 's/.*average of \([0-9.]*\) fps.*/\1/p')
if [ -n "$replay" ] && [ -n "$player" ]; then
  awk -v p="$player" -v f="$replay" 'BEGIN { r = 1000.0 / f; printf "frame time / replay of its GL calls: %.2f (%.3f ms / %.3f ms, %d frames)\n", p / r, p, r, '"$frames"' }'
else
  echo "frame time: ${player:-?} ms per frame (no replay figure: apitrace gave none)"
fi
