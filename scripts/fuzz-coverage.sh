#!/usr/bin/env bash
# Line coverage of the fuzz corpora: builds the fuzzers with clang's
# source-based coverage (build/fuzz-coverage), runs each once over its seeds
# and over what the fuzz runs kept (build/fuzz/corpus; with --seeds, the
# seeds alone), and prints per-file line coverage of src/database,
# src/content and src/render. Fails, naming the fuzzer, when one stops
# before the end of its inputs or writes no profile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seeds_only=0
[ "${1:-}" = "--seeds" ] && seeds_only=1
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
# The fuzzers' temporary folders and the driver's cache, removed when they
# end.
tmp=$build/tmp
trap 'rm -rf "$tmp"' EXIT
objects=()
failed=()
for f in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  dirs=()
  corpora=("$root/tests/fuzz/corpus/${name#fuzz_}")
  [ "$seeds_only" = 1 ] || corpora+=("$root/build/fuzz/corpus/${name#fuzz_}")
  for d in "${corpora[@]}"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  [ ${#dirs[@]} -gt 0 ] || continue
  echo "coverage: $name over ${dirs[*]}"
  rm -rf "$tmp"
  mkdir -p "$tmp"
  if ! TMPDIR=$tmp MESA_SHADER_CACHE_DIR=$tmp/mesa-cache LLVM_PROFILE_FILE="$profiles/$name.%p.profraw" ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a -s "-screen 0 640x480x24" "$f" -runs=0 -timeout=60 -rss_limit_mb=4096 -max_len=1048576 \
    -artifact_prefix="$tmp/" "${dirs[@]}" >"$profiles/$name.log" 2>&1; then
    echo "coverage: $name STOPPED before the end of its inputs (see $profiles/$name.log)"
    failed+=("$name")
  fi
  # A process that ends without writing leaves no profile, or an empty one.
  if ! find "$profiles" -name "$name.*.profraw" -size +0 | grep -q .; then
    echo "coverage: $name wrote NO PROFILE"
    [ "${failed[*]: -1}" = "$name" ] || failed+=("$name")
    continue
  fi
  objects+=(-object "$f")
done
if [ ${#objects[@]} -gt 0 ]; then
  llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
  llvm-cov report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
    "$root/src/database" "$root/src/content" "$root/src/render" |
    awk 'NR <= 2 || /^-+$/ || /TOTAL/ { print; next } { printf "%-40s %6s lines, %5s missed, %7s\n", $1, $8, $9, $10 }'
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "coverage: FAILED, incomplete profiles of: ${failed[*]}"
  exit 1
fi
