#!/usr/bin/env bash
# make bench: every verdict a ratio of two things measured in the same run;
# the output says how each figure was measured.
#   1. generator micro-benchmarks on one core, each checking the checksum of
#      its output against the recorded one (a mismatch fails the run), each
#      goal a ratio to a reference loop timed beside it; the generators whose
#      loops have a build for the running CPU are timed on it and on the
#      baseline build, and their ratio printed;
#   2. loading of the sample against its parts, timed inside that loading;
#   3. whole plays of the real player (scripts/bench_figures.py): the sample
#      and a generated package of many scenes of different drawing states
#      (scripts/bench-many-scenes.py), each played to its end on a first
#      play (the driver's shader cache off) and a later play (a cache of the
#      bench's own filled by one whole play first), with the player's
#      preparation and with the old time-0 one (VT_BENCH_WARM=time0)
#      alternated: frame pacing, draw calls that compile, the loading
#      frames, the frozen picture;
#   4. the player's frame time against a replay of the same frames' GL calls
#      (apitrace), frames 2..N of the whole demo on both sides;
#   5. the peak resident memory of a whole run.
# VT_BENCH_ROUNDS (3; rounds of 2 and 4), VT_BENCH_PLAYS (rounds of whole
# plays of each kind, 1), VT_BENCH_STEP (frame spacing in cs, 8),
# VT_BENCH_CPU (the core of the micro-benchmarks and of the plays, the last
# one the process may run on), VT_BENCH_ONLY (a list of content, load,
# plays, frames: the parts to run) change the defaults.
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
trap "exit 130" INT TERM
# Everything printed, for the goals judged at the end.
exec > >(tee "$tmp/all.txt") 2>&1
# One X server of the bench's own for every run (never the tester's display),
# so that both sides of a ratio draw alike, and a driver cache of its own
# where a run does not choose one (never the user's).
xvfb_fd=$tmp/xvfb-display
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$xvfb_fd" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$xvfb_fd" ] && break; sleep 0.1; done
[ -s "$xvfb_fd" ] || { echo "bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$xvfb_fd")
unset WAYLAND_DISPLAY
mkdir -p "$build/bench/mesa-cache-tools"
export MESA_SHADER_CACHE_DIR=$build/bench/mesa-cache-tools MESA_GLSL_CACHE_DIR=$build/bench/mesa-cache-tools
part() { [ -z "${VT_BENCH_ONLY:-}" ] || [[ " $VT_BENCH_ONLY " == *" $1 "* ]]; }

content_status=0
if part content; then
  echo "== Generators, graph operators, meshes, mipmaps, readers (Google Benchmark, one core: cpu $cpu)"
  echo "   Time per call of the code alone; each benchmark first checks its output's checksum against"
  echo "   the one recorded from the reference code and fails loudly on a mismatch; three repetitions"
  echo "   each; each goal a ratio to a reference loop timed just before its group, the fastest of each."
  echo "   reader/directory/N: a package of N entries opened, loaded and closed; the ratio of 100,000 to 10,000 at the end."
  echo "   reader/lookups/B: 1,000 lookups on 300,000 entries within a budget of B; the ratio of 8 MiB to 64 MiB at the end."
  echo "   (A \"Library was built as DEBUG\" warning below concerns Debian's Google Benchmark library, not this"
  echo "   project's build, which is a release build.)"
  VT_SAMPLE_DPK=$pkg taskset -c "$cpu" "$tools/bench_content" --benchmark_min_time=0.1 --benchmark_repetitions=3 \
    --benchmark_color=false || content_status=$?
fi

if part load; then
  echo
  echo "== Loading"
  "$tools/bench_player" load "$pkg" $((rounds + 2))
fi

if part plays; then
  echo
  echo "== Whole plays of the real player, each a fresh process, one core (cpu $cpu)"
fi
# The player runs with its settings window's defaults (GLSL shaders,
# antialiasing on) but fullscreen unticked (Xvfb has no window manager to
# grant it), 1280x720, pinned to one core. A first play meets the driver's
# shader disk cache off (as on a machine that never played the demo); a
# later play a cache of the bench's own under the build folder, filled by
# one whole play of the same package first. libbench_preload notes START,
# the package's open, the music's open, every swap, every draw call of 20 ms
# or more and what the calls in between spent; each run plays the demo to
# its end. Each kind is played with the player's preparation and with the
# old time-0 warm-up (VT_BENCH_WARM=time0), alternated; a run that never
# shows a demo frame is named and fails the bench.
preload=$tools/libbench_preload.so
plays=${VT_BENCH_PLAYS:-1}
bench_dir=$build/bench
failed_runs=$tmp/failed-runs
: >"$failed_runs"
cache_env() { # cold/warm CACHEDIR: the driver's cache as env arguments
  if [ "$1" = cold ]; then
    echo "MESA_SHADER_CACHE_DISABLE=true MESA_GLSL_CACHE_DISABLE=true"
  else
    echo "MESA_SHADER_CACHE_DISABLE=false MESA_GLSL_CACHE_DISABLE=false MESA_SHADER_CACHE_DIR=$2 MESA_GLSL_CACHE_DIR=$2"
  fi
}
click() { # window x y
  xdotool mousemove --window "$1" "$2" "$3" mousedown 1 sleep 0.1 mouseup 1 2>/dev/null || true
}
play_run() { # events-file package cache cachedir warm(new/time0); names a run that never starts
  local events=$1 pkg=$2 name
  name=$(basename "$(dirname "$1")")/$(basename "$1")
  rm -f "$events"
  # shellcheck disable=SC2046
  (cd "$(dirname "$pkg")" && exec taskset -c "$cpu" env $(cache_env "$3" "$4") VT_BENCH_EVENTS="$events" \
    VT_BENCH_WARM="$([ "$5" = time0 ] && echo time0)" SDL_AUDIODRIVER=dummy LD_PRELOAD="$preload" \
    "$build/vtdemo_linux64" </dev/null >/dev/null 2>&1) &
  local pid=$! w="" started=0
  for _ in $(seq 300); do
    w=$(xdotool search --name "Vantric Engine v1.6" 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  if [ -n "$w" ]; then
    sleep 1 # the settings loop starts after the window's first picture
    click "$w" 289 20 # fullscreen off
    sleep 0.3
    for _ in 1 2 3 4 5; do
      click "$w" 300 210 # START DEMO
      sleep 1
      if ! xwininfo -id "$w" >/dev/null 2>&1; then started=1; break; fi
    done
  fi
  # The demo plays to its end; a run is stopped after 10 minutes.
  for _ in $(seq 6000); do
    [ "$started" = 1 ] && kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$started" != 1 ]; then
    echo "RUN FAILED TO START: $name ($([ -n "$w" ] && echo "START DEMO never took" || echo "no settings window"))"
    echo "$name" >>"$failed_runs"
    rm -f "$events"
  elif ! grep -q '^music' "$events" 2>/dev/null; then
    echo "RUN FAILED TO START: $name (no demo frame: the player ended during loading)"
    echo "$name" >>"$failed_runs"
  fi
}
# The runs of one package, then their figures: plays_of PACKAGE NAME LABEL
# (the records are left in build/release/bench/plays-NAME).
plays_of() {
  local pkg=$1 name=$2 d prep r
  d=$bench_dir/plays-$name
  rm -rf "$d" "$bench_dir/mesa-cache-$name".* && mkdir -p "$d"
  for r in $(seq "$plays"); do
    cut -d' ' -f1 /proc/loadavg >>"$d/load"
    for prep in new time0; do play_run "$d/play.cold.$prep.$r" "$pkg" cold none "$prep"; done
  done
  # Each preparation's later plays on a cache of its own, filled by one
  # whole play with it: each later play is then the same play of its cache.
  for prep in new time0; do
    mkdir -p "$bench_dir/mesa-cache-$name.$prep"
    play_run "$d/fill.$prep" "$pkg" warm "$bench_dir/mesa-cache-$name.$prep" "$prep"
  done
  for r in $(seq "$plays"); do
    cut -d' ' -f1 /proc/loadavg >>"$d/load"
    for prep in new time0; do
      play_run "$d/play.warm.$prep.$r" "$pkg" warm "$bench_dir/mesa-cache-$name.$prep" "$prep"
    done
  done
  cut -d' ' -f1 /proc/loadavg >>"$d/load"
  python3 "$root/scripts/bench_figures.py" "$d" "$3"
}
if part plays; then
  plays_of "$pkg" sample "the sample"

  # Many scenes, each of drawing states of its own (materials of every
  # blend, texture count, texture coordinate mode, fog and lighting, GLSL
  # shaders of the description's own, every render target, text,
  # manipulators), packed with vtpack beside the sample's music.
  many=$bench_dir/many-scenes
  rm -rf "$many" && mkdir -p "$many/play"
  python3 "$root/scripts/bench-many-scenes.py" "$build/sample" "$root/samples/demo/glyphs.txt" "$many/src"
  "$tools/vtpack" "$many/play/sample.dpk" "$many/src" >/dev/null
  cp "$(dirname "$pkg")/sample.ogg" "$many/play/"
  plays_of "$many/play/sample.dpk" many-scenes "many scenes"
fi

if part frames; then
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
fi
# Every goal printed is held to: the run fails when one is not met.
if [ -s "$failed_runs" ]; then
  echo "bench: FAILED: $(wc -l <"$failed_runs") run(s) never started: $(tr '\n' ' ' <"$failed_runs")"
  exit 1
fi
if [ "$content_status" -ne 0 ] || grep -q "NOT MET\|BENCH DEFECT" "$tmp/all.txt"; then
  echo "bench: FAILED (a goal above is not met, or a checksum differs)"
  exit 1
fi
echo "bench: every goal met"
