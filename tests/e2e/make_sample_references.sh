#!/usr/bin/env bash
# Renders the sample's reference frames with the frame tool, on both paths,
# into tests/data/sample: the demo at its times, and the loading screen at
# some of its progress values. Run it after a change that is meant to alter them,
# and look at every frame before committing.
#   make_sample_references.sh [BUILDDIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
out=$root/tests/data/sample
mkdir -p "$out"
times=(300 1000 2500 3300 4800 6000)
loading=(0 50 100)
run() { if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x720x24" "$@"; fi; }
tmp=$(mktemp -d)
for path in glsl fixed; do
  run "$build/tools/vtframes" "$build/sample-play/sample.dpk" "$tmp/f" "${times[@]}" --size 640x360 "--$path" >/dev/null
  for t in "${times[@]}"; do cp "$tmp/f_$t.png" "$out/${path}_$t.png"; done
  run "$build/tools/vtframes" "$build/sample-play/sample.dpk" "$tmp/l" "${loading[@]}" --size 640x360 "--$path" \
    --loading >/dev/null
  for t in "${loading[@]}"; do cp "$tmp/l_$t.png" "$out/${path}_loading_$t.png"; done
done
rm -rf "$tmp"
echo "references written to $out"
