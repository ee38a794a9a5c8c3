#!/usr/bin/env bash
# Checks the include rule of src/: which folder may include which.
#
# From the bottom:
#   runtime/base/      log, timer, system calls, checks, numeric conversions,
#                      the profile's type: includes only runtime/base/.
#   runtime/video/     the video interface and its back ends, and
#   runtime/music/:    runtime/base/ and their own folder.
#   runtime/launcher/  the settings window: also runtime/video/vtvideo.h.
#   database/, render/, content/ (the engine): runtime/base/,
#                      runtime/video/vtvideo.h and one another, but for
#                      walls: render/ includes no loader header
#                      (database/loader*), content/ outside its gl/ upload
#                      files no render/ header, and database/ but the loader
#                      (loader*, gl/) neither render/ nor content/.
#   runtime/main/      the program: anything.
#   platform/NAME/     a program's variants: anything but runtime/main/ and
#                      another program's folder.
# A core file (outside gl/ folders, choice folders such as gl_desktop/ or
# os_posix/, and platform/) includes no GL header (vtgl.h, GL/, GLES2/, EGL/).
#
#   check-includes.sh [ROOT]    checks ROOT/src (the tree's own by default)
#   check-includes.sh --self-test   checks that wrong includes are refused
#   check-includes.sh --edges   prints the includes between the engine's rooms
set -euo pipefail

check() {
    local src=$1/src
    (cd "$src" && find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort) >"$tmp/files"
    (cd "$src" && grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' $(cat "$tmp/files") || true) >"$tmp/includes"
    awk -v files="$tmp/files" '
        BEGIN { while ((getline f < files) > 0) known[f] = 1 }
        function under(path, dir) { return substr(path, 1, length(dir)) == dir }
        function engine(path) { return under(path, "database/") || under(path, "render/") || under(path, "content/") }
        function core(path,   n, parts, i) {
            if (under(path, "platform/")) return 0
            n = split(path, parts, "/")
            for (i = 1; i < n; ++i)
                if (parts[i] == "gl" || parts[i] ~ /^(gl|os|video|channel|settings|profile)_[a-z0-9]+$/) return 0
            return 1
        }
        function allowed(src, inc,   own) {
            if (under(src, "runtime/base/")) return under(inc, "runtime/base/")
            if (under(src, "runtime/video/")) return under(inc, "runtime/base/") || under(inc, "runtime/video/")
            if (under(src, "runtime/music/")) return under(inc, "runtime/base/") || under(inc, "runtime/music/")
            if (under(src, "runtime/launcher/"))
                return under(inc, "runtime/base/") || under(inc, "runtime/launcher/") || inc == "runtime/video/vtvideo.h"
            if (under(src, "render/") && under(inc, "database/loader")) return 0
            if (under(src, "content/") && !under(src, "content/gl/") && under(inc, "render/")) return 0
            if (under(src, "database/") && !under(src, "database/loader") && !under(src, "database/gl/") &&
                (under(inc, "render/") || under(inc, "content/"))) return 0
            if (engine(src)) return under(inc, "runtime/base/") || engine(inc) || inc == "runtime/video/vtvideo.h"
            if (under(src, "runtime/main/")) return 1
            if (under(src, "platform/")) {
                split(src, parts, "/")
                own = "platform/" parts[2] "/"
                return !under(inc, "runtime/main/") && (!under(inc, "platform/") || under(inc, own))
            }
            return 0
        }
        {
            colon = index($0, ":")
            src = substr($0, 1, colon - 1)
            line = substr($0, colon + 1)
            if (!match(line, /[<"][^>"]+[>"]/)) next
            inc = substr(line, RSTART + 1, RLENGTH - 2)
            if (inc ~ /^(vtgl\.h|GL\/|GLES2\/|EGL\/)/) {
                if (core(src)) { print "src/" src ": a core file includes the GL header " inc; bad = 1 }
            } else if (substr(line, RSTART, 1) == "\"" && (inc in known) && !allowed(src, inc)) {
                print "src/" src ": may not include " inc; bad = 1
            }
        }
        END { exit bad }
    ' "$tmp/includes"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "${1:-}" = "--edges" ]; then
    # The engine's rooms: the floor (database/ but the loader), the loader
    # (database/loader*), the generators (content/) and the renderer (render/).
    cd "$(dirname "$0")/../src"
    grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(database|render|content)/[^"]+"' database render content |
        sed -E 's|^([^:]+):.*"([^"]+)"$|\1 \2|' |
        awk 'function room(p) {
                 if (p ~ /^database\/loader/ || p ~ /^database\/gl\//) return "loader"
                 if (p ~ /^database\//) return "floor"
                 return p ~ /^render\// ? "render" : "content"
             }
             { a = room($1); b = room($2); if (a != b) n[a " -> " b]++ }
             END { for (e in n) print e " (" n[e] " includes)" }' | sort
    exit 0
fi

if [ "${1:-}" = "--self-test" ]; then
    # One tree, each file holding one wrong include: every one is reported.
    cases=(
        'runtime/base/log.cpp|#include "runtime/video/vtvideo.h"'
        'render/mat.cpp|#include "vtgl.h"'
        'database/pool.cpp|#include "runtime/music/music.h"'
        'platform/rpi_gl/x.cpp|#include "platform/windows/sys_windows.h"'
        'render/scene.cpp|#include "database/loader_internal.h"'
        'content/genmesh.cpp|#include "render/mat.h"'
        'database/variable.cpp|#include "render/mat.h"'
    )
    root=$tmp/tree
    for made in runtime/video/vtvideo.h runtime/music/music.h platform/windows/sys_windows.h \
        database/loader_internal.h render/mat.h; do
        mkdir -p "$(dirname "$root/src/$made")"
        echo '#pragma once' >"$root/src/$made"
    done
    for c in "${cases[@]}"; do
        mkdir -p "$(dirname "$root/src/${c%%|*}")"
        echo "${c#*|}" >"$root/src/${c%%|*}"
    done
    if check "$root" >"$tmp/report"; then
        echo "includes: the wrong includes were not refused"
        exit 1
    fi
    for c in "${cases[@]}"; do
        if ! grep -q "^src/${c%%|*}:" "$tmp/report"; then
            echo "includes: the wrong include of ${c%%|*} was not refused"
            exit 1
        fi
    done
    echo "includes: wrong includes are refused"
    exit 0
fi

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if ! check "$root"; then
    echo "includes: the include rule is broken (the rule: scripts/check-includes.sh)"
    exit 1
fi
echo "includes: every include keeps the rule"
