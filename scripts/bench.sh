#!/usr/bin/env bash
# make bench: every figure a ratio of two things timed in the same run,
# alternated, best of several; the output says how each was measured.
#   1. generator micro-benchmarks on one core, each checking the checksum of
#      its output against the recorded one (a mismatch fails the run); the
#      generators whose loops have a build for the running CPU are timed on
#      it and on the baseline build, and their ratio printed;
#   2. loading of the sample against its parts, timed inside that loading;
#   3. the real player's time to its first demo frame (from START and from
#      the package's open, each run a fresh process, with the driver's
#      shader cache cold and warm) against a floor run just before it, the
#      frozen picture between the last loading frame and the first demo
#      frame, its first 10 frames against its steady frame time, and where
#      the time goes by the player's own notes, antialiasing on and off, and
#      of the two Raspberry Pi programs (on Mesa here), for the sample and
#      the sample with 16 times its entries; goals judged on the median of
#      at least 5 rounds (scripts/bench_figures.py);
#   4. the player's frame time against a replay of the same frames' GL calls
#      (apitrace), frames 2..N of the whole demo on both sides;
#   5. the peak resident memory of a whole run.
# VT_BENCH_ROUNDS (3; the first-frame rounds at least 5), VT_BENCH_STEP (frame spacing in cs, 8), VT_BENCH_CPU
# (the core of the micro-benchmarks, the last one the process may run on),
# VT_BENCH_FRAMES (demo frames of each first-frame run, 60) change the
# defaults.
# VT_BENCH_WARM=time0, read by the player itself and by nothing a user sets:
# the player prepares the first demo frame's drawing states alone (the
# preparation before every clip's was), so that a run can time it beside
# the preparation of every clip's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BENCH_BUILD:-$root/build/release}
pkg=$build/sample-play/sample.dpk
tools=$build/tools
rounds=${VT_BENCH_ROUNDS:-3}
step=${VT_BENCH_STEP:-8}
# The cores this process may run on (its affinity, which the core pinned
# below must be one of), from a list such as "0-3,6,8-9".
allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' '\n' |
  awk -F- '{ hi = ($2 == "" ? $1 : $2); for (c = $1; c <= hi; c++) print c }')
cpu=${VT_BENCH_CPU:-$(echo "$allowed" | tail -n 1)}
if ! echo "$allowed" | grep -qx "$cpu"; then
  echo "bench: cpu $cpu is not one this process may run on ($(echo $allowed | tr ' ' ','))" >&2
  exit 1
fi
[ -f "$pkg" ] || cmake --build "$build" --target sample_package >/dev/null

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
# Everything printed, for the goals judged at the end.
exec > >(tee "$tmp/all.txt") 2>&1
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
echo "   reader/directory/N: a package of N entries opened, loaded and closed; the ratio of 100,000 to 10,000 at the end."
echo "   (A \"Library was built as DEBUG\" warning below concerns Debian's Google Benchmark library, not this"
echo "   project's build, which is a release build.)"
content_status=0
VT_SAMPLE_DPK=$pkg taskset -c "$cpu" "$tools/bench_content" --benchmark_min_time=0.1 --benchmark_repetitions=3 \
  --benchmark_color=false || content_status=$?

echo
echo "== Loading"
"$tools/bench_player" load "$pkg" $((rounds + 2))

echo
echo "== Time to the first frame: the real player, each run a fresh process"
# The player runs with its settings window's defaults (fullscreen unticked:
# Xvfb has no window manager to grant it), once with antialiasing (the
# default) and once without, each with a cold driver cache (Mesa's disk
# cache of compiled shaders off, as a first run of a new demo meets it) and
# a warm one (a cache of the bench's own, filled by one untimed run first).
# libbench_preload notes START (the button's release), the package's open,
# the music's open (loading done), every buffer swap and the time spent in
# reads, uploads, compiles, draws and swaps between them, and ends the run
# after VT_BENCH_FRAMES demo frames. The floor is bench_player floor in a
# fresh process of its own, run just before each player run with the same
# antialiasing and cache: every entry read, inflated and decoded once and
# every distinct GL program of the demos compiled and linked once.
# scripts/bench_figures.py makes the figures and verdicts of the records.
# All of it for the sample and for the sample with 16 times its entries.
preload=$tools/libbench_preload.so
demo_frames=${VT_BENCH_FRAMES:-60}
ff_rounds=$((rounds > 5 ? rounds : 5))
mkdir -p "$tmp/mesa-cache"
cache_env() { # cold/warm: the driver's cache as env arguments
  if [ "$1" = cold ]; then
    echo "MESA_SHADER_CACHE_DISABLE=true MESA_GLSL_CACHE_DISABLE=true"
  else
    echo "MESA_SHADER_CACHE_DIR=$tmp/mesa-cache"
  fi
}
click() { # window x y
  xdotool mousemove --window "$1" "$2" "$3" mousedown 1 sleep 0.1 mouseup 1 2>/dev/null
}
player_run() { # events-file antialias(1/0/default) program cache; fails when the demo never started
  rm -f "$1"
  # shellcheck disable=SC2046
  (cd "$(dirname "$ff_pkg")" && exec env $(cache_env "$4") VT_BENCH_EVENTS="$1" VT_BENCH_FRAMES="$demo_frames" \
    SDL_AUDIODRIVER=dummy LD_PRELOAD="$preload" "$build/$3" </dev/null >/dev/null 2>&1) &
  local pid=$! w="" started=0
  for _ in $(seq 300); do
    w=$(xdotool search --name "Vantric Engine v1.6" 2>/dev/null | head -n 1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  if [ -z "$w" ]; then # no settings window (xwininfo -id "" would wait for a click)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  sleep 1 # the settings loop starts after the window's first picture
  click "$w" 289 20 # fullscreen off
  sleep 0.3
  if [ "$2" = 0 ]; then click "$w" 289 51; sleep 0.3; fi # antialiasing off
  for _ in 1 2 3 4 5; do
    click "$w" 300 210 # START DEMO
    sleep 1
    if ! xwininfo -id "$w" >/dev/null 2>&1; then started=1; break; fi
  done
  for _ in $(seq 1200); do
    [ "$started" = 1 ] && kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$started" = 1 ] && [ -s "$1" ] || rm -f "$1"
}
# The GLES2 Pi program has no settings window and reads its console keyboard,
# so it runs on a pseudo-terminal (script); its start is the program's start.
gles_run() { # events-file cache
  rm -f "$1"
  (cd "$(dirname "$ff_pkg")" && VT_BENCH_EVENTS=$1 VT_BENCH_FRAMES=$demo_frames SDL_AUDIODRIVER=dummy \
    timeout 120 script -qec "env $(cache_env "$2") LD_PRELOAD=$preload $build/vtdemo_rpi_gles" /dev/null \
    </dev/null >/dev/null 2>&1) || true
  [ -s "$1" ] && grep -q '^music' "$1" || rm -f "$1"
}
floor_run() { # output antialias(1/0) cache
  # shellcheck disable=SC2046
  (cd "$(dirname "$ff_pkg")" && env $(cache_env "$3") "$tools/bench_player" floor "$ff_pkg" "$tmp/programs.txt" "$2") \
    >"$1" || rm -f "$1"
}
# The records of one package's runs, then their figures: first_frame_figures PACKAGE LABEL.
first_frame_figures() {
  ff_pkg=$1
  local d=$tmp/ff-$(basename "$(dirname "$ff_pkg")")
  rm -rf "$d" && mkdir -p "$d"
  "$tools/bench_player" programs "$ff_pkg" "$tmp/programs.txt" >/dev/null
  # The warm cache filled by runs that are not counted (the floor's own
  # programs too: its links are not the player's, and are cached apart).
  floor_run "$tmp/unused" 1 warm
  floor_run "$tmp/unused" 0 warm
  player_run "$tmp/unused" 1 vtdemo_linux64 warm || true
  player_run "$tmp/unused" 0 vtdemo_linux64 warm || true
  player_run "$tmp/unused" default vtdemo_rpi_gl warm || true
  gles_run "$tmp/unused" warm
  for r in $(seq "$ff_rounds"); do
    cut -d' ' -f1 /proc/loadavg >>"$d/load"
    for cache in cold warm; do
      floor_run "$d/floor.aa.$cache.$r" 1 "$cache"
      player_run "$d/player.aa.$cache.$r" 1 vtdemo_linux64 "$cache" || true
      floor_run "$d/floor.noaa.$cache.$r" 0 "$cache"
      player_run "$d/player.noaa.$cache.$r" 0 vtdemo_linux64 "$cache" || true
    done
    player_run "$d/player.rpigl.warm.$r" default vtdemo_rpi_gl warm || true
    gles_run "$d/player.rpigles.warm.$r" warm
  done
  cut -d' ' -f1 /proc/loadavg >>"$d/load"
  python3 "$root/scripts/bench_figures.py" "$d" "$2"
}
first_frame_figures "$pkg" "the sample"
sample_records=$tmp/ff-$(basename "$(dirname "$pkg")")
# The sample with 16 times its Bitmaps, Cubemaps and Models, each repeat's
# files entries of their own (scripts/bench-scale-sample.py), and its music.
python3 "$root/scripts/bench-scale-sample.py" "$build/sample" "$tmp/x16-src" 16
mkdir -p "$tmp/x16"
"$tools/vtpack" "$tmp/x16/sample.dpk" "$tmp/x16-src" >/dev/null
cp "$(dirname "$pkg")/sample.ogg" "$tmp/x16/"
first_frame_figures "$tmp/x16/sample.dpk" "the sample at 16x its entries"
echo "  floor: bench_player floor, each entry read, inflated and decoded once and each distinct GL program compiled"
echo "  and linked once, from the package's open (START: with the least GL window start of its runs), the window multisampled as"
echo "  the player's with antialiasing on; each ratio is per round (a player run over the floor run just before it,"
echo "  with the same antialiasing and cache), its median and spread over $ff_rounds rounds; a goal is decided when the"
echo "  spread is at most the margin between the median and the goal. Frame 1 is the frozen picture a viewer sees;"
echo "  steady: the median of demo frames 11..$demo_frames of the same run, 1280x720 windowed on Xvfb (Mesa llvmpipe)"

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
# The real player's own steady frame time (the sample's first-frame runs, warm).
steady_of() { python3 "$root/scripts/bench_figures.py" --steady "$sample_records" "$1" warm; }
awk -v on="$(steady_of aa)" -v off="$(steady_of noaa)" -v p="$best_player" -v n="$frames" 'BEGIN {
  if (off <= 0 || n < 2) { print "real player, antialiasing on / off: no figure (no first-frame run started)"; exit }
  printf "real player, antialiasing on (the default) / off: %.2f (%.1f ms / %.1f ms per frame; bench_player, off: %.1f ms)\n", on / off, on, off, p / (n - 1)
  printf "  the median of demo frames 11..N of the first-frame runs above (the demo'"'"'s start, real time), windowed 1280x720\n"
}'
awk -v peak="$peak" -v before="$before" 'BEGIN {
  printf "peak resident memory of a whole run / with the GL context before loading: %.2f (%.1f MiB / %.1f MiB)\n", peak / before, peak / 1024.0, before / 1024.0
  printf "  getrusage maxrss of bench_player playing the whole demo; the second figure read in the same run after GL start-up\n"
}'
# Every goal printed is held to: the run fails when one is not met.
if [ "$content_status" -ne 0 ] || grep -q "NOT MET\|BENCH DEFECT" "$tmp/all.txt"; then
  echo "bench: FAILED (a goal above is not met, a figure beats its floor, or a checksum differs)"
  exit 1
fi
