#!/usr/bin/env bash
# Follows docs/adding-a-program.md in a copy of the tree: every code block
# headed by a path ("```cpp src/platform/NAME/file.cpp") becomes that file,
# and the CMakeLists.txt block goes after the rpi_gles program's block, as
# the page says. Then the copy is configured as a plain checkout is (every
# program declared) and the page's program alone is built.
#
#   check-guide.sh OUT    copy in OUT/tree, build in OUT/build; prints the
#                         program's path last
#
# The page's program must be one new folder plus at most three existing
# files. OUT is kept between runs (files that did not change keep their
# times, so a second run rebuilds little). JOBS sets the build's jobs (2).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: check-guide.sh OUT}
guide=$root/docs/adding-a-program.md
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree=$out/tree
blocks=$out/blocks

fail() {
    echo "guide: $*" >&2
    exit 1
}

# The blocks, one file each under $blocks, named by their path.
rm -rf "$blocks"
mkdir -p "$blocks"
awk -v dir="$blocks" '
    /^```[a-z]+ [^ ]+$/ && !path { path = $2; names = names path "\n"; next }
    /^```/ && path { path = ""; next }
    path {
        file = dir "/" path
        if (!(file in made)) { made[file] = 1; system("mkdir -p \"$(dirname \"" file "\")\""); printf "" > file }
        print >> file
        close(file)
    }
    END { printf "%s", names > (dir "/.paths") }
' "$guide"
[ -s "$blocks/.paths" ] || fail "no code block headed by a path in docs/adding-a-program.md"

# One new folder, at most three existing files.
new_folder=""
existing=0
while read -r path; do
    case $path in
    */../* | ../* | /*) fail "$path: not a path inside the tree" ;;
    esac
    if [ -e "$root/$path" ]; then
        existing=$((existing + 1))
        [ "$path" = CMakeLists.txt ] || fail "$path: the page edits an existing file this check cannot apply"
        continue
    fi
    folder=$(dirname "$path")
    [ -e "$root/$folder" ] && fail "$path: a new file in an existing folder ($folder)"
    [ -z "$new_folder" ] || [ "$new_folder" = "$folder" ] || fail "new files in two folders ($new_folder, $folder)"
    new_folder=$folder
done <"$blocks/.paths"
[ -n "$new_folder" ] || fail "the page adds no folder"
[ "$existing" -le 3 ] || fail "the page edits $existing existing files"
[ -f "$blocks/CMakeLists.txt" ] || fail "the page declares no program in CMakeLists.txt"
program=$(sed -n 's/^ *vt_program(\([a-z0-9_]*\) .*/\1/p' "$blocks/CMakeLists.txt" | head -n 1)
[ -n "$program" ] || fail "the CMakeLists.txt block has no vt_program"

# The copy: the tree's files with their times, then the page's.
stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage"
(cd "$root" && cp -a CMakeLists.txt cmake scripts src tools samples "$stage/")
(cd "$blocks" && find . -type f ! -name .paths | while read -r f; do
    [ "$f" = ./CMakeLists.txt ] && continue
    mkdir -p "$stage/$(dirname "$f")"
    cp "$f" "$stage/$f"
done)
awk -v block="$blocks/CMakeLists.txt" '
    { print }
    /profile_rpi_gles\.cpp/ { after_gles = 1 }
    after_gles && /^  endif\(\)$/ {
        while ((getline line < block) > 0) print line
        after_gles = 0
        placed = 1
    }
    END { if (!placed) exit 1 }
' "$root/CMakeLists.txt" >"$stage/CMakeLists.txt" || fail "CMakeLists.txt has no rpi_gles block to put the program after"
# Only what changed replaces the last run's copy.
mkdir -p "$tree"
(cd "$stage" && find . -type f) | while read -r f; do
    if ! cmp -s "$stage/$f" "$tree/$f"; then
        mkdir -p "$tree/$(dirname "$f")"
        cp "$stage/$f" "$tree/$f"  # a new time, whatever the old one
    fi
done
(cd "$tree" && find . -type f) | while read -r f; do
    [ -e "$stage/$f" ] || rm -f "$tree/$f"
done
rm -rf "$stage"

# A default configure (every program declared), as a newcomer's first one.
cmake -S "$tree" -B "$out/build" -DCMAKE_BUILD_TYPE=Release -DVT_WERROR=ON -DVT_TESTS=OFF -DVT_PROGRAMS= \
    >"$out/configure.log" 2>&1 || {
    cat "$out/configure.log" >&2
    fail "the configure of the page's program failed"
}
cmake --build "$out/build" -j "${JOBS:-2}" --target "vtdemo_$program" >"$out/build.log" 2>&1 || {
    tail -n 60 "$out/build.log" >&2
    fail "the build of the page's program failed"
}
echo "$out/build/vtdemo_$program"
