#!/usr/bin/env bash
# Runs libFuzzer targets on their seed corpora (tests/fuzz/corpus/NAME, with
# tests/fuzz/NAME.dict when there is one), one after another; the inputs they
# find go to build/fuzz/corpus/NAME, crash files next to them, and everything
# else they write (their temporary folders, Mesa's shader cache) in a folder
# of this run under build/fuzz/tmp, removed however the run ends (the next
# run removes one whose run was killed).
#   run-fuzzers.sh [--long] SECONDS [NAME...]   each for that long
#   run-fuzzers.sh --runs N [NAME...]           each over its corpus, then N
#                                               mutated inputs
# NAMEs (dpk, play, ...) pick fuzzers; all without. --long prints each
# fuzzer's progress about once a minute. A fuzzer passes when it ran to its
# end: any fault, early stop or missing final count fails the run. Ctrl-C
# stops the whole run.
set -euo pipefail
long=0
runs=
case ${1:-} in
  --long) long=1; shift ;;
  --runs) runs=${2:?--runs needs a count}; shift 2 ;;
esac
seconds=10
if [ -z "$runs" ]; then
  seconds=${1:-10}
  [ $# -gt 0 ] && shift
fi
picked=("$@")
# An input that runs longer is a hang. The short run of make test meets busy
# machines, where the play fuzzer's frames take many times longer.
input_timeout=120
[ "$long" = 1 ] && input_timeout=30
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/tests/fuzz
child=
# This run's temporary folder, run.PID, and its lock, run.PID.lock, held
# by every process of the run (they inherit it): a folder whose lock nothing
# holds is left from a run that was killed, and goes first.
tmp_root=$root/build/fuzz/tmp
mkdir -p "$tmp_root"
run_tmp=$tmp_root/run.$$
exec {held}>"$run_tmp.lock"
flock "$held"
for old in "$tmp_root"/*; do
  case $old in
    "$run_tmp" | "$run_tmp.lock") continue ;;
    */run.*.lock) flock -n "$old" true || continue; rm -rf "${old%.lock}" "$old" || true ;;
    */run.*) [ -e "$old.lock" ] || rm -rf "$old" || true ;;
    *) rm -rf "$old" || true ;;
  esac
done
mkdir -p "$run_tmp"
trap 'rm -rf "$run_tmp" "$run_tmp.lock"; rmdir "$tmp_root" 2>/dev/null || true' EXIT
# Each fuzzer runs in a process group of its own (setsid), ended whole.
stop() {
  if [ -n "$child" ]; then kill -TERM -- "-$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
  echo "fuzz: stopped"
  exit 130
}
trap stop INT TERM

# The last status line libFuzzer wrote: executions and coverage.
progress() {
  grep -aE '^#[0-9]+' "$1" 2>/dev/null | tail -n 1 | awk '{for (i = 1; i <= NF; i++) if ($i == "cov:" || $i == "exec/s:") printf "%s %s ", $i, $(i + 1); printf "runs: %s", substr($1, 2)}'
}

status=0
shopt -s nullglob
for f in "$bin"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  short=${name#fuzz_}
  if [ ${#picked[@]} -gt 0 ] && ! printf '%s\n' "${picked[@]}" | grep -qx "$short"; then continue; fi
  seeds=$root/tests/fuzz/corpus/$short
  work=$root/build/fuzz/corpus/$short
  mkdir -p "$work"
  args=("$work")
  [ -d "$seeds" ] && args+=("$seeds")
  flags=()
  [ -f "$root/tests/fuzz/$short.dict" ] && flags=(-dict="$root/tests/fuzz/$short.dict")
  # Music files of real size; the other inputs stay small.
  case $name in
    fuzz_music) flags+=(-max_len=524288 -len_control=0) ;;
    fuzz_play) flags+=(-max_len=65536) ;;
  esac
  # Counted in runs: every input of the corpora once, then the mutations.
  if [ -n "$runs" ]; then
    inputs=$(find "${args[@]}" -maxdepth 1 -type f | wc -l)
    length=(-runs=$((inputs + runs)))
  else
    length=(-max_total_time="$seconds")
  fi
  log=$work.log
  # The fuzzer's own temporary folders and the driver's cache, removed when
  # it ends.
  tmp=$run_tmp/$short
  rm -rf "$tmp"
  mkdir -p "$tmp"
  # The fuzzer's own exit status: xvfb-run answers 1 when its X server is
  # gone by the end, even after a clean run.
  status_file=$work.status
  rm -f "$status_file"
  if [ -n "$runs" ]; then echo "fuzz: $name over its corpus, then $runs runs"; else echo "fuzz: $name for ${seconds} s"; fi
  TMPDIR=$tmp MESA_SHADER_CACHE_DIR=$tmp/mesa-cache ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    setsid xvfb-run -a -s "-screen 0 640x480x24" sh -c '"$@"; echo $? >"$0"' "$status_file" \
    "$f" "${length[@]}" -timeout="$input_timeout" -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="$work-" "${flags[@]}" "${args[@]}" >"$log" 2>&1 &
  child=$!
  if [ "$long" = 1 ]; then
    while kill -0 "$child" 2>/dev/null; do
      for _ in $(seq 60); do kill -0 "$child" 2>/dev/null && sleep 1; done
      kill -0 "$child" 2>/dev/null && echo "fuzz: $name $(progress "$log")"
    done
  fi
  wait "$child" || true
  rm -rf "$tmp"
  # libFuzzer's last line of a run that reached its end: "Done N runs in S
  # second(s)".
  if [ "$(cat "$status_file" 2>/dev/null)" = 0 ] && ! grep -aqE '^Done [0-9]+ runs in' "$log"; then
    echo "fuzz: $name STOPPED EARLY (log $log)"
    tail -n 20 "$log"
    status=1
  elif [ "$(cat "$status_file" 2>/dev/null)" = 0 ]; then
    echo "fuzz: $name clean, $(progress "$log")"
  else
    echo "fuzz: $name FOUND A FAULT (log $log):"
    pattern='^==[0-9]+==|^SUMMARY|runtime error|Test unit written|artifact_prefix|^#[0-9]+ .*(DONE|crash)'
    if grep -qaE "$pattern" "$log"; then grep -aE "$pattern" "$log" | head -n 30; else tail -n 40 "$log"; fi
    status=1
  fi
  child=
done
exit $status
