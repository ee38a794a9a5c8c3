#!/usr/bin/env bash
# Plays the project's sample demo from a folder holding its package and music
# (build/release/sample-play, made by the build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
play=$build/sample-play
[ -f "$play/sample.dpk" ] || cmake --build "$build" --target sample_package >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  echo "No display is available (DISPLAY is not set): the player needs a graphical session."
  echo "The sample demo is ready in $play; start $build/vtdemo_linux64 there on a display."
  exit 1
fi
cd "$play"
exec "$build/vtdemo_linux64" "$@"
