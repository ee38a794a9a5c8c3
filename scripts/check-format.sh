#!/usr/bin/env bash
# Checks that the C++ sources hold the tree's style (.clang-format); with
# --fix, formats them. The generated artwork says "clang-format off" itself.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/vt-format.$$; then
  grep -m 20 'error:' /tmp/vt-format.$$ || true
  rm -f /tmp/vt-format.$$
  echo "format: sources differ from .clang-format; run scripts/check-format.sh --fix"
  exit 1
fi
rm -f /tmp/vt-format.$$
echo "format: every source holds .clang-format"
