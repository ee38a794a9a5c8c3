#!/usr/bin/env bash
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
for b in "$root"/build/release/tools/bench_*; do "$b"; done
