#!/usr/bin/env bash
# Plays the project's sample demo from a folder holding its package and music
# (build/play/sample-play, made by the build).
#   play.sh --check   says at once what make play will do without a display
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/play
play=$build/sample-play
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ "${1:-}" = "--check" ]; then
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): make play builds the player and the sample demo, then stops."
  else
    echo "The sample demo is ready: on a graphical session, run $build/vtdemo_linux64 in $play."
  fi
  exit 0
fi
[ "${1:-}" = "--check" ] && exit 0
cd "$play"
exec "$build/vtdemo_linux64" "$@"
