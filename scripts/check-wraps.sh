#!/usr/bin/env bash
# Checks that each linker wrap of a program still applies (ld --wrap hands
# only calls between object files to the wrapper, by the symbol's exact
# name; a renamed or re-typed function, or a call inside its own file, slips
# past without a word). In the linked PROGRAM, for each NAME:
#   - NAME (or NAME@plt) and __wrap_NAME are there;
#   - every direct call or jump to NAME, or to a copy the compiler made of it
#     (NAME.part.0, NAME.constprop.0, ...), comes from __wrap_NAME or NAME;
#   - something other than the wrapper calls __wrap_NAME.
#   check-wraps.sh [--record FILE [--warn]] PROGRAM NAME...
# --record writes the NAMEs whose wrap does not apply to FILE, one a line
# (empty when all apply), for the program to read; --warn then prints the
# findings as warnings and ends with status 0.
set -euo pipefail
record=""
warn=0
[ "${1:-}" = --record ] && { record=$2; shift 2; }
[ "${1:-}" = --warn ] && { warn=1; shift; }
[ $# -ge 2 ] || { echo "usage: check-wraps.sh [--record FILE [--warn]] PROGRAM NAME..." >&2; exit 2; }
program=$1
shift
listing=$(mktemp)
missed=$(mktemp)
trap 'rm -f "$listing" "$missed"' EXIT
objdump -d --no-show-raw-insn "$program" >"$listing"
status=0
findings=$(awk -v names="$*" -v missed="$missed" '
  # The function a symbol belongs to: its name less @plt and a copy suffix.
  function base(s) { sub(/\+0x[0-9a-f]+$/, "", s); sub(/@plt$/, "", s); sub(/\..*$/, "", s); return s }
  function miss(name) { if (!(name in out)) { out[name] = 1; print name >missed }; bad = 1 }
  BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) wrapped[list[i]] = 1 }
  /^[0-9a-f]+ <[^>]+>:$/ {
    fn = $2; gsub(/^<|>:$/, "", fn); fn = base(fn); defined[fn] = 1; next
  }
  /\t(call|jmp)[a-z]* +[0-9a-f]+ <[^>]+>$/ {
    target = $NF; gsub(/^<|>$/, "", target); target = base(target)
    if (target in wrapped && fn != "__wrap_" target && fn != target) {
      printf "check-wraps: %s calls %s past its wrapper\n", fn, target; miss(target)
    }
    if (substr(target, 1, 7) == "__wrap_" && fn != target) called[substr(target, 8)] = 1
  }
  END {
    for (i = 1; i <= n; i++) {
      name = list[i]
      if (!(name in defined)) { printf "check-wraps: %s is not in the program (renamed, or its signature changed?)\n", name; miss(name) }
      if (!(("__wrap_" name) in defined)) { printf "check-wraps: no wrapper __wrap_%s\n", name; miss(name) }
      else if (!(name in called)) { printf "check-wraps: nothing calls __wrap_%s: the wrap applies to no call\n", name; miss(name) }
    }
    exit bad
  }' "$listing") || status=$?
if [ -n "$findings" ]; then
  if [ "$warn" = 1 ]; then printf '%s\n' "$findings" | sed 's/^/warning: /' >&2; else printf '%s\n' "$findings" >&2; fi
fi
if [ -n "$record" ]; then cp "$missed" "$record"; fi
[ "$warn" = 1 ] || exit $status
