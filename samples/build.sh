#!/usr/bin/env bash
# Makes the sample demo: its assets (vtsample), its music (oggenc) and its
# package (vtpack), into PLAYDIR as sample.dpk and sample.ogg.
#   build.sh BUILDDIR PLAYDIR
# The tools run through VT_EMULATOR when it is set (a cross build's qemu).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
play=$2
mkdir -p "$play"
work=$build/sample
rm -rf "$work"
mkdir -p "$work"
${VT_EMULATOR:-} "$build/tools/vtsample" "$work" >/dev/null
cp "$here/demo/loading.xml" "$here/demo/demo.xml" "$work/"
oggenc -Q -q 3 "$work/music.wav" -o "$play/sample.ogg"
rm -f "$work/music.wav" "$work/glyphs.txt"
${VT_EMULATOR:-} "$build/tools/vtpack" "$play/sample.dpk" "$work"
