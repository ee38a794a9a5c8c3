#!/usr/bin/env bash
# make bench: every figure a ratio of two things timed in the same run,
# alternated, best of several; the output says how each was measured.
#   1. generator micro-benchmarks on one core, each checking the checksum of
#      its output against the recorded one (a mismatch fails the run); the
#      generators whose loops have a build for the running CPU are timed on
#      it and on the baseline build, and their ratio printed;
#   2. loading of the sample against its parts, timed inside that loading;
#   3. the real player's time to its first demo frame (from START and from
#      the package's open, each run a fresh process) against a floor, and its
#      first 10 frames against its steady frame time, antialiasing on and
#      off, and of the two Raspberry Pi programs (on Mesa here), for the
#      sample and the sample with 16 times its entries;
#   4. the player's frame time against a replay of the same frames' GL calls
#      (apitrace), frames 2..N of the whole demo on both sides;
#   5. the peak resident memory of a whole run.
# VT_BENCH_ROUNDS (3), VT_BENCH_STEP (frame spacing in cs, 8), VT_BENCH_CPU
# (the core of the micro-benchmarks, the last one the process may run on),
# VT_BENCH_FRAMES (demo frames of each first-frame run, 60) change the
# defaults.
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
# default) and once without; libbench_preload notes START (the button's
# release), the package's open, the music's open (loading done) and every
# buffer swap, and ends the run after VT_BENCH_FRAMES demo frames. The floor
# is bench_player floor in a fresh process of its own: every entry read,
# inflated and decoded once and every distinct GL program of the demos
# compiled and linked once. All of it for the sample and for the sample with
# 16 times its entries.
preload=$tools/libbench_preload.so
demo_frames=${VT_BENCH_FRAMES:-60}
click() { # window x y
  xdotool mousemove --window "$1" "$2" "$3" mousedown 1 sleep 0.1 mouseup 1 2>/dev/null
}
player_run() { # events-file antialias(1/0/default) [program]; fails when the demo never started
  rm -f "$1"
  (cd "$(dirname "$ff_pkg")" && VT_BENCH_EVENTS=$1 VT_BENCH_FRAMES=$demo_frames SDL_AUDIODRIVER=dummy \
    LD_PRELOAD=$preload exec "$build/${3:-vtdemo_linux64}" </dev/null >/dev/null 2>&1) &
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
  [ "$started" = 1 ] && [ -s "$1" ]
}
# The GLES2 Pi program has no settings window and reads its console keyboard,
# so it runs on a pseudo-terminal (script); its start is the program's start.
gles_run() { # events-file
  rm -f "$1"
  (cd "$(dirname "$ff_pkg")" && VT_BENCH_EVENTS=$1 VT_BENCH_FRAMES=$demo_frames SDL_AUDIODRIVER=dummy \
    timeout 120 script -qec "env LD_PRELOAD=$preload $build/vtdemo_rpi_gles" /dev/null </dev/null >/dev/null 2>&1) || true
  [ -s "$1" ] && grep -q '^music' "$1"
}
# The floor's START -> first frame is its GL window's start and that work;
# then, in the same process, the work every player run adds to it (the
# uploads, the loading screen's load, its frames and the slices' least
# wait), with a multisampled window for antialiasing (floor_run 1). Columns:
# START, open, uploads, loading screen, loading frames, wait, floor +
# required, frames drawn.
floor_run() { # antialias(1/0)
  (cd "$(dirname "$ff_pkg")" && "$tools/bench_player" floor "$ff_pkg" "$tmp/programs.txt" "$tmp/uploads.txt" "$1") |
    awk '$1 == "floor" && $2 == "gl" { start = $3 + $5; work = $5 }
         $1 == "floor" && $2 == "required" { printf "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %d\n", start, work, $4, $6, $8, $10,
           work + $4 + $6 + $8 + $10, $12 + 2 }'
}
# The median of v[1..n] (awk without asort).
awk_median='function median(v, n,  i, j, x) {
  for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
  return n ? v[int((n + 1) / 2)] : 0 }'
# The figures of one run's notes: START (or the program's start, in a program
# without a settings window) -> first demo frame, open -> first
# demo frame (the first swap after the music's open), the first 10 frames'
# times, the steady frame time (median of frames 11..N), all in ms.
first_frames() {
  awk "$awk_median"'
       $1 == "begin" || ($1 == "start" && !opened) { start = $2 }
       $1 == "open" && !opened { open = $2; opened = 1 }
       $1 == "music" { music = $2; last = $2 }
       $1 == "swap" { if (music) { n++; t[n] = $2 - last; if (n == 1) first = $2 } last = $2 }
       END {
         printf "%.3f %.3f", first - start, first - open
         for (k = 1; k <= 10; k++) printf " %.3f", (k <= n ? t[k] : 0)
         m = 0; for (k = 11; k <= n; k++) s[++m] = t[k]
         printf " %.3f\n", median(s, m)
       }' "$1"
}
# The figures for one package: first_frame_figures PACKAGE LABEL.
first_frame_figures() {
  ff_pkg=$1
  "$tools/bench_player" programs "$ff_pkg" "$tmp/programs.txt" "$tmp/uploads.txt" >/dev/null
  : >"$tmp/ff_aa" && : >"$tmp/ff_noaa" && : >"$tmp/ff_floor" && : >"$tmp/ff_floor_aa"
  : >"$tmp/ff_rpigl" && : >"$tmp/ff_rpigles"
  for r in $(seq "$rounds"); do
    if player_run "$tmp/ev_aa" 1; then first_frames "$tmp/ev_aa" >>"$tmp/ff_aa"; fi
    floor_run 1 >>"$tmp/ff_floor_aa"
    if player_run "$tmp/ev_noaa" 0; then first_frames "$tmp/ev_noaa" >>"$tmp/ff_noaa"; fi
    floor_run 0 >>"$tmp/ff_floor"
    if player_run "$tmp/ev_rpigl" default vtdemo_rpi_gl; then first_frames "$tmp/ev_rpigl" >>"$tmp/ff_rpigl"; fi
    if gles_run "$tmp/ev_rpigles"; then first_frames "$tmp/ev_rpigles" >>"$tmp/ff_rpigles"; fi
  done
  # min and median of column c of a file
  stat_col() { sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { printf "%.1f %.1f", v[1], v[int((NR + 1) / 2)] }'; }
  read -r floor_start_min floor_start_med <<<"$(stat_col "$tmp/ff_floor" 1)"
  read -r floor_open_min floor_open_med <<<"$(stat_col "$tmp/ff_floor" 2)"
  for side in aa noaa rpigl rpigles; do
    case $side in
      aa) label="player with antialiasing on (the default)" from=START goal=1 ;;
      noaa) label="player with antialiasing off" from=START goal=1 ;;
      rpigl) label="vtdemo_rpi_gl with its settings window's defaults (antialiasing off)" from=START goal=0 ;;
      rpigles) label="vtdemo_rpi_gles (no settings window)" from="program start" goal=0 ;;
    esac
    if [ ! -s "$tmp/ff_$side" ]; then
      echo "$2, $label: no figure (no run's demo started)"
      continue
    fi
    read -r start_min start_med <<<"$(stat_col "$tmp/ff_$side" 1)"
    read -r open_min open_med <<<"$(stat_col "$tmp/ff_$side" 2)"
    echo "$2, $label, $rounds runs alternated with the floor (min / median):"
    awk -v a="$start_min" -v b="$start_med" -v fa="$floor_start_min" -v fb="$floor_start_med" -v from="$from" 'BEGIN {
      printf "  %s -> first demo frame / floor: %.2f / %.2f (%.0f / %.0f ms against %.0f / %.0f ms)\n", from, a / fa, b / fb, a, b, fa, fb }'
    awk -v a="$open_min" -v b="$open_med" -v goal="$goal" -v fa="$floor_open_min" -v fb="$floor_open_med" 'BEGIN {
      printf "  package open -> first demo frame / floor: %.2f / %.2f (%.0f / %.0f ms against %.0f / %.0f ms%s)\n", a / fa, b / fb, a, b, fa, fb, (!goal ? "" : a / fa <= 2 ? "; goal 2 or less: met" : "; goal 2 or less: NOT MET") }'
    # The same against the floor with the work every run adds to it, from
    # the floor's runs with the same antialiasing (off for the Pi programs).
    req=$tmp/ff_floor
    [ "$side" = aa ] && req=$tmp/ff_floor_aa
    read -r total_min total_med <<<"$(stat_col "$req" 7)"
    awk -v a="$open_min" -v b="$open_med" -v fa="$total_min" -v fb="$total_med" 'BEGIN {
      printf "  package open -> first demo frame / (floor + required work): %.2f / %.2f (%.0f / %.0f ms against %.0f / %.0f ms)\n", a / fa, b / fb, a, b, fa, fb }'
    printf "    required work (min / median ms):"
    for c in 3:uploads 4:"loading screen's load" 6:"last slice's wait"; do
      printf " %s %s," "${c#*:}" "$(stat_col "$req" "${c%%:*}" | sed 's/ / \/ /')"
    done
    printf " %s loading frames %s\n" "$(awk 'NR == 1 { print $8 }' "$req")" "$(stat_col "$req" 5 | sed 's/ / \/ /')"
    # Each of the first 10 frames (its median over the runs) against the
    # median steady frame time.
    awk -v goal="$goal" "$awk_median"'
         { for (k = 1; k <= 10; k++) f[k, NR] = $(k + 2); s[NR] = $13 }
         END { steady = median(s, NR); worst = 0; line = ""
               for (k = 1; k <= 10; k++) {
                 for (r = 1; r <= NR; r++) v[r] = f[k, r]
                 w = median(v, NR); line = line sprintf(" %.2f", w / steady); if (w > worst) worst = w
               }
               printf "  first 10 demo frames / steady frame time: worst %.2f (%seach:%s; steady %.1f ms)\n", worst / steady, (!goal ? "" : worst <= 2 * steady ? "goal 2 or less: met; " : "goal 2 or less: NOT MET; "), line, steady }' "$tmp/ff_$side" |
      tee -a "$tmp/steady_$side"
  done
}
first_frame_figures "$pkg" "the sample"
# The sample with 16 times its Bitmaps, Cubemaps and Models, each repeat's
# files entries of their own (scripts/bench-scale-sample.py), and its music.
python3 "$root/scripts/bench-scale-sample.py" "$build/sample" "$tmp/x16-src" 16
mkdir -p "$tmp/x16"
"$tools/vtpack" "$tmp/x16/sample.dpk" "$tmp/x16-src" >/dev/null
cp "$(dirname "$pkg")/sample.ogg" "$tmp/x16/"
first_frame_figures "$tmp/x16/sample.dpk" "the sample at 16x its entries"
echo "  floor: bench_player floor, each entry read, inflated and decoded once and each distinct GL program compiled"
echo "  and linked once, from the package's open (START: with its GL window's start); required work, in the same"
echo "  process after the floor: every texture and buffer upload of the loading replayed (same calls, sizes and"
echo "  formats, into objects of its own), the loading screen loaded less the floor's parts inside it, its frames"
echo "  (one per 50 ms slice of the demo's share of the floor, two at 100) and the last slice's wait, the window"
echo "  multisampled as the player's with antialiasing on; steady: the median of demo frames"
echo "  11..$demo_frames of the same run, 1280x720 windowed on Xvfb (Mesa llvmpipe)"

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
# The real player's own steady frame time (the sample's first-frame runs).
steady_of() { sed -n '1s/.*steady \([0-9.]*\) ms.*/\1/p' "$tmp/steady_$1"; }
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
if [ "$content_status" -ne 0 ] || grep -q "NOT MET" "$tmp/all.txt"; then
  echo "bench: FAILED (a goal above is not met, or a checksum differs)"
  exit 1
fi
