#!/usr/bin/env bash
# One step of make test: runs the command with its output in
# build/logs/NAME.log, prints one line when it ends (with the test counts
# of the runners in it), and on failure the log's last lines.
#   step.sh NAME COMMAND [ARG...]
set -uo pipefail
name=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
logs=$root/build/logs
mkdir -p "$logs"
log=$logs/$name.log
start=$(date +%s)
echo "$name: started"
"$@" >"$log" 2>&1
status=$?
took=$(($(date +%s) - start))
# CPU-seconds of the step's processes (user + system), from the shell's own
# accounting of its children.
times >"$log.times"
cpu=$(awk 'NR == 2 {
  n = split($0, f, " "); t = 0
  for (i = 1; i <= n; i++) { split(f[i], p, "m"); t += p[1] * 60 + p[2] }
  printf "%d", t }' "$log.times")
rm -f "$log.times"
counts=$(grep -hE '^[0-9]+% tests passed|tests failed out of|^fuzz: .* (runs|clean)' "$log" | tr '\n' ' ')
if [ $status -eq 0 ]; then
  echo "$name: passed in ${took} s (${cpu} CPU-s)${counts:+ — $counts}"
else
  echo "$name: FAILED (status $status) after ${took} s (${cpu} CPU-s); the end of $log:"
  tail -n 60 "$log" | sed "s/^/  $name| /"
fi
exit $status
