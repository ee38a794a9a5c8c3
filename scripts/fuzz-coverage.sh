#!/usr/bin/env bash
# Line coverage of the fuzz corpora: builds the fuzzers with clang's
# source-based coverage (build/fuzz-coverage), runs each once over its seeds
# and over what the fuzz runs kept (build/fuzz/corpus), and prints per-file
# line coverage of src/database, src/content and src/render.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-3}
build=$root/build/fuzz-coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for f in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  dirs=()
  for d in "$root/tests/fuzz/corpus/${name#fuzz_}" "$root/build/fuzz/corpus/${name#fuzz_}"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  [ ${#dirs[@]} -gt 0 ] || continue
  echo "coverage: $name over ${dirs[*]}"
  LLVM_PROFILE_FILE="$profiles/$name.%p.profraw" ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 640x480x24" "$f" -runs=0 -timeout=60 -rss_limit_mb=4096 -max_len=1048576 \
    "${dirs[@]}" >"$profiles/$name.log" 2>&1 || echo "coverage: $name stopped (see $profiles/$name.log)"
  objects+=(-object "$f")
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
llvm-cov report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
  "$root/src/database" "$root/src/content" "$root/src/render" |
  awk 'NR <= 2 || /^-+$/ || /TOTAL/ { print; next } { printf "%-40s %6s lines, %5s missed, %7s\n", $1, $8, $9, $10 }'
