#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds on its seed corpus.
set -euo pipefail
seconds=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/tests/fuzz
status=0
shopt -s nullglob
for f in "$bin"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  seeds=$root/tests/fuzz/corpus/${name#fuzz_}
  work=$root/build/fuzz/corpus/${name#fuzz_}
  mkdir -p "$work"
  args=(-artifact_prefix="$work-" "$work")
  [ -d "$seeds" ] && args+=("$seeds")
  dict=$root/tests/fuzz/${name#fuzz_}.dict
  [ -f "$dict" ] && args=(-dict="$dict" "${args[@]}")
  # Music files of real size; the other inputs stay small.
  case $name in
    fuzz_music) args=(-max_len=524288 -len_control=0 "${args[@]}") ;;
    fuzz_play) args=(-max_len=65536 "${args[@]}") ;;
  esac
  echo "fuzz: $name for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 xvfb-run -a -s "-screen 0 640x480x24" "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=0 "${args[@]}" >"$work.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -n 40 "$work.log"; status=1
  fi
done
exit $status
