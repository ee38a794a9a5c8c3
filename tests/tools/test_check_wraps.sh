#!/usr/bin/env bash
# scripts/check-wraps.sh on two small programs that wrap f (--wrap=f), built
# without inlining: one whose f is alone in its file (the wrap applies to
# every call), one whose g calls f inside f's file (that call slips past).
#   test_check_wraps.sh SCRIPT CC
set -euo pipefail
script=$1
cc=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() {
  echo "check-wraps test: $*" >&2
  exit 1
}
printf 'int f(int x) { return x + 1; }\n' >f.c
printf 'int f(int x) { return x + 1; }\nint g(int x) { return f(x) * 2; }\n' >fg.c
printf 'int g(int x) { return x; }\n' >g.c
cat >main.c <<'EOF'
int f(int);
int g(int);
int __real_f(int);
int __wrap_f(int x) { return __real_f(x); }
int main(int argc, char** argv) { return f(argc) + g(argc) > 100; }
EOF
"$cc" -O0 -o apart main.c f.c g.c -Wl,--wrap=f
"$cc" -O0 -o inside main.c fg.c -Wl,--wrap=f

# Applies: nothing recorded, status 0 either way.
bash "$script" apart f 2>err || fail "a wrap that applies failed: $(cat err)"
bash "$script" --record rec --warn apart f 2>err || fail "--warn failed"
[ ! -s rec ] || fail "a wrap that applies was recorded: $(cat rec)"
[ ! -s err ] || fail "a wrap that applies was reported: $(cat err)"

# Slips past: status 1 and the finding, or with --warn a warning, status 0
# and f recorded.
if bash "$script" inside f 2>err; then fail "a call past the wrapper passed"; fi
grep -q '^check-wraps: g calls f past its wrapper$' err || fail "no finding: $(cat err)"
bash "$script" --record rec --warn inside f 2>err || fail "--warn ended with a failure"
grep -q '^warning: check-wraps: g calls f past its wrapper$' err || fail "no warning: $(cat err)"
[ "$(cat rec)" = f ] || fail "recorded '$(cat rec)', not f"
# Without --warn the record is written too, and the status is 1.
rm -f rec
if bash "$script" --record rec inside f 2>err; then fail "--record alone passed"; fi
[ "$(cat rec)" = f ] || fail "--record alone recorded '$(cat rec)'"
echo "check-wraps test: passed"
