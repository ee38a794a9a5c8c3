#!/usr/bin/env bash
# Plays the project's sample demo from a folder holding its package and music.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
play=$root/build/play
mkdir -p "$play"
if [ -x "$root/samples/build.sh" ]; then
  bash "$root/samples/build.sh" "$build" "$play"
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No display is available (DISPLAY is not set): the player needs a graphical session."
  exit 1
fi
cd "$play"
exec "$build/vtdemo_linux64" "$@"
