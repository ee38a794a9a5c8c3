#!/usr/bin/env bash
# Checks the include rule of src/: which folder may include which, and no
# GL or EGL header reached from a core file. The configure runs it too
# (cmake/VtPrograms.cmake), so a broken rule stops the build.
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
#                      (database/loader/), content/ outside its gl/ upload
#                      files no render/ header, and database/ but the loader
#                      (loader/) neither render/ nor content/.
#   runtime/main/      the program: anything.
#   platform/NAME/     a program's variants: anything but runtime/main/ and
#                      another program's folder.
# A file without a GL API reaches no GL or EGL header, directly or through
# the project's headers: GL/, GLES*/, EGL/, KHR/, glew, SDL_opengl*.h,
# SDL_opengles*.h, SDL_egl.h, vtgl.h. Those files are the core (outside gl/
# folders, choice folders and platform/) and the choices and profiles that
# CMakeLists.txt declares without a GL API (os_posix/, settings_none/,
# platform/windows/log_windows.cpp, ...); a folder's kind decides what
# CMakeLists.txt does not name. A GL API's vtgl.h (render/gl_API/vtgl.h)
# may be included by any file with one.
#
# Every include is resolved to the file it names, as the compiler finds it:
# a quoted name first beside the including file, then (quoted or angle
# brackets) in the include folders the build gives (src/, each
# render/gl_API/, platform/rpi_gles/host_x11/); the rule is judged on that
# file. A name found nowhere in src/ is a system header. An include that
# leaves src/ or whose name is a macro is refused.
#
#   check-includes.sh [ROOT]        checks ROOT/src (the tree's own by default)
#   check-includes.sh --edges [ROOT]   prints the include edges between the
#                                   modules, the engine's rooms apart (the
#                                   floor, the loader, content, render):
#                                   "FROM -> TO (N includes)"
#   check-includes.sh --self-test   checks that every clause refuses what it
#                                   should and passes what it should
set -euo pipefail

# Runs the rule over ROOT/src; with edges=1 prints the module edges instead.
check() {
    local src=$1/src edges=${2:-0}
    (cd "$src" && find . \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.inc' \) -type f |
        sed 's|^\./||' | LC_ALL=C sort) >"$tmp/files"
    [ -s "$tmp/files" ] || { echo "src/: no sources"; return 1; }
    # What the build's declarations say of a file or folder: "gl PATH" for a
    # choice on a GL API, "free PATH" for a choice or profile without one.
    : >"$tmp/sets"
    if [ -f "$1/CMakeLists.txt" ]; then
        awk '
            /^[ \t]*vt_(choice|program)\(/ { statement = ""; open = 1 }
            open { statement = statement " " $0 }
            open && /\)/ {
                open = 0
                gsub(/[()]/, " ", statement)
                n = split(statement, w, " ")
                choice = w[1] == "vt_choice"
                set = choice && w[2] == "GL" ? "gl" : "free"
                for (i = 2; i <= n; ++i) if (w[i] == "GL" && choice) set = "gl"
                taking = 0
                for (i = 2; i <= n; ++i) {
                    if (w[i] ~ /^(GL|LIBS|OS|VIDEO|CHANNEL|SETTINGS)$/) { taking = 0; continue }
                    if (w[i] == "FOLDERS" || w[i] == "FILES" || w[i] == "PROFILE") { taking = 1; continue }
                    if (taking && w[i] !~ /^\$/) print (w[i - 1] == "PROFILE" || !choice ? "free" : set), w[i]
                }
            }
        ' "$1/CMakeLists.txt" >"$tmp/sets"
    fi
    (cd "$src" && awk -v files="$tmp/files" -v sets="$tmp/sets" -v edges="$edges" -f "$tmp/rule.awk" </dev/null)
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/rule.awk" <<'AWK'
function under(path, dir) { return substr(path, 1, length(dir)) == dir }
function engine(path) { return under(path, "database/") || under(path, "render/") || under(path, "content/") }
function dirname(path,   i) {
    for (i = length(path); i > 0; --i)
        if (substr(path, i, 1) == "/") return substr(path, 1, i)
    return ""
}
# path with "." and ".." taken out; "" when it leaves src/.
function normal(path,   n, parts, out, depth, i, kept) {
    n = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= n; ++i) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") {
            if (depth == 0) return ""
            --depth
            continue
        }
        kept[++depth] = parts[i]
    }
    out = ""
    for (i = 1; i <= depth; ++i) out = out (i > 1 ? "/" : "") kept[i]
    return out
}
# Whether the file has no GL API: what the build declares of it or its
# folder, else its folder's kind (gl/, gl_API/, video_NAME/ and platform/
# may have one).
function core(path,   dir, n, parts, i) {
    if (path in declared) return declared[path] == "free"
    for (dir = dirname(path); dir != ""; dir = dirname(substr(dir, 1, length(dir) - 1)))
        if (substr(dir, 1, length(dir) - 1) in declared) return declared[substr(dir, 1, length(dir) - 1)] == "free"
    if (under(path, "platform/")) return 0
    n = split(path, parts, "/")
    for (i = 1; i < n; ++i)
        if (parts[i] == "gl" || parts[i] ~ /^(gl|video)_[a-z0-9]+$/) return 0
    return 1
}
function api_header(path) { return path ~ /^render\/gl_[a-z0-9]+\/vtgl\.h$/ }
function gl_name(name) {
    return name ~ /^(GL|GLES[0-9]*|EGL|KHR)\// || name ~ /(^|\/)(vtgl|glew|glxew|wglew|eglew)\.h$/ ||
           name ~ /(^|\/)SDL_(opengl|opengles)[a-z0-9_]*\.h$/ || name ~ /(^|\/)SDL_egl\.h$/
}
function allowed(src, inc,   parts, own) {
    if (api_header(inc) && !core(src)) return 1
    if (under(src, "runtime/base/")) return under(inc, "runtime/base/")
    if (under(src, "runtime/video/")) return under(inc, "runtime/base/") || under(inc, "runtime/video/")
    if (under(src, "runtime/music/")) return under(inc, "runtime/base/") || under(inc, "runtime/music/")
    if (under(src, "runtime/launcher/"))
        return under(inc, "runtime/base/") || under(inc, "runtime/launcher/") || inc == "runtime/video/vtvideo.h"
    if (under(src, "render/") && under(inc, "database/loader/")) return 0
    if (under(src, "content/") && !under(src, "content/gl/") && under(inc, "render/")) return 0
    if (room(src) == "floor" && (under(inc, "render/") || under(inc, "content/"))) return 0
    if (engine(src)) return under(inc, "runtime/base/") || engine(inc) || inc == "runtime/video/vtvideo.h"
    if (under(src, "runtime/main/")) return 1
    if (under(src, "platform/")) {
        split(src, parts, "/")
        own = "platform/" parts[2] "/"
        return !under(inc, "runtime/main/") && (!under(inc, "platform/") || under(inc, own))
    }
    return 0
}
# The file of src/ that the include names, "" for a system header, "-" when
# it leaves src/.
function resolve(src, name, quoted,   i, found) {
    if (name ~ /^\//) return "-"
    if (quoted) {
        found = normal(dirname(src) name)
        if (found == "") return "-"
        if (found in known) return found
    }
    for (i = 1; i <= ndirs; ++i) {
        found = normal(dirs[i] name)
        if (found == "") return "-"
        if (found in known) return found
    }
    return ""
}
# The engine's rooms: the floor (database/ but the loader), the loader
# (database/loader/), the generators and the renderer.
function room(path) {
    if (under(path, "database/loader/")) return "loader"
    if (under(path, "database/")) return "floor"
    return under(path, "render/") ? "render" : "content"
}
function module(path,   parts) {
    if (engine(path)) return room(path)
    split(path, parts, "/")
    return parts[1] "/" parts[2]
}
function directive(file, number, rest,   n) {
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", rest)
    n = ++count
    src_of[n] = file
    line_of[n] = number
    if (rest ~ /^</) { kind_of[n] = "<"; name_of[n] = substr(rest, 2, index(rest, ">") - 2) }
    else if (rest ~ /^"/) { rest = substr(rest, 2); kind_of[n] = "\""; name_of[n] = substr(rest, 1, index(rest, "\"") - 1) }
    else { kind_of[n] = "?"; name_of[n] = rest }
}
function refuse(i, why) {
    print "src/" src_of[i] ":" line_of[i] ": " why
    bad = 1
}
BEGIN {
    while ((getline f < sets) > 0) {
        split(f, w, " ")
        declared[w[2]] = w[1]
    }
    while ((getline f < files) > 0) {
        known[f] = 1
        order[++nfiles] = f
        if (f ~ /^render\/gl_[a-z0-9]+\/vtgl\.h$/) api_dirs = api_dirs " " dirname(f)
    }
    ndirs = split("/" api_dirs " platform/rpi_gles/host_x11/", dirs, " ")
    dirs[1] = ""
    # Every file read here, in one run whatever their number.
    for (k = 1; k <= nfiles; ++k) {
        joined = ""
        number = 0
        while ((getline text < order[k]) > 0) {
            ++number
            # A directive continued over lines is one line.
            if (joined != "") { text = joined text; joined = "" }
            if (text ~ /\\$/) { joined = substr(text, 1, length(text) - 1); continue }
            if (text ~ /^[ \t]*#[ \t]*include/) directive(order[k], number, text)
        }
        close(order[k])
    }
}
END {
    for (i = 1; i <= count; ++i)
        if (kind_of[i] != "?") target[i] = resolve(src_of[i], name_of[i], kind_of[i] == "\"")
    # Which files reach a GL header, and through which include.
    do {
        changed = 0
        for (i = 1; i <= count; ++i) {
            s = src_of[i]
            if (kind_of[i] == "?" || (s in reach)) continue
            t = target[i]
            if ((t == "" && gl_name(name_of[i])) || api_header(t)) { reach[s] = name_of[i]; changed = 1 }
            else if (t != "" && t != "-" && (t in reach)) { reach[s] = name_of[i] " (" reach[t] ")"; changed = 1 }
        }
    } while (changed)
    if (edges) {
        for (i = 1; i <= count; ++i) {
            t = target[i]
            if (kind_of[i] == "?" || t == "" || t == "-") continue
            from = module(src_of[i]); to = module(t)
            if (from != to) edge[from " -> " to]++
        }
        for (e in edge) print e " (" edge[e] " includes)" | "LC_ALL=C sort"
        close("LC_ALL=C sort")
        exit 0
    }
    for (i = 1; i <= count; ++i) {
        s = src_of[i]; t = target[i]; spelled = kind_of[i] == "<" ? "<" name_of[i] ">" : "\"" name_of[i] "\""
        if (kind_of[i] == "?") { refuse(i, "an include whose name is a macro: " name_of[i]); continue }
        if (t == "-") { refuse(i, "includes " spelled ", which leaves src/"); continue }
        if (core(s) && ((t == "" && gl_name(name_of[i])) || api_header(t) || (t != "" && (t in reach)))) {
            refuse(i, "a file without a GL API reaches a GL header: " spelled (t != "" && !api_header(t) ? " (" reach[t] ")" : ""))
            continue
        }
        if (t != "" && !allowed(s, t)) refuse(i, "may not include " t (spelled == "\"" t "\"" ? "" : " (as " spelled ")"))
    }
    exit bad
}
AWK

if [ "${1:-}" = "--self-test" ]; then
    # The headers the cases name.
    made=(
        'runtime/base/log.h|#pragma once\n'
        'runtime/video/vtvideo.h|#pragma once\n'
        'runtime/video/vtvideo_sdl_common.h|#pragma once\n'
        'runtime/music/music.h|#pragma once\n'
        'runtime/main/main_steps.h|#pragma once\n'
        'platform/windows/sys_windows.h|#pragma once\n'
        'platform/rpi_gles/host_x11/bcm_host.h|#pragma once\n'
        'render/gl_desktop/vtgl.h|#pragma once\n#include <GL/glew.h>\n'
        'render/gl_gles2/vtgl.h|#pragma once\n#include <GLES2/gl2.h>\n'
        'render/gl/gl_side.h|#pragma once\n#include "vtgl.h"\n'
        'render/gl/gl_outer.h|#pragma once\n#include "render/gl/gl_side.h"\n'
        'render/mat.h|#pragma once\n'
        'content/texgen.h|#pragma once\n'
        'database/pool.h|#pragma once\n'
        'database/loader/loader_internal.h|#pragma once\n'
    )
    # Each file holds one include that the rule refuses.
    refused=(
        # the layers
        'runtime/base/layer_up.cpp|#include "runtime/video/vtvideo.h"|may not include'
        'runtime/video/layer_side.cpp|#include "runtime/music/music.h"|may not include'
        'runtime/music/layer_side.cpp|#include "runtime/video/vtvideo.h"|may not include'
        'runtime/launcher/layer_video.cpp|#include "runtime/video/vtvideo_sdl_common.h"|may not include'
        'database/layer_music.cpp|#include "runtime/music/music.h"|may not include'
        'content/layer_main.cpp|#include "runtime/main/main_steps.h"|may not include'
        # the engine's walls
        'render/scene.cpp|#include "database/loader/loader_internal.h"|may not include'
        'content/genmesh.cpp|#include "render/mat.h"|may not include'
        'database/variable.cpp|#include "render/mat.h"|may not include'
        'database/records.h|#include "content/texgen.h"|may not include'
        'platform/rpi_gl/other_program.cpp|#include "platform/windows/sys_windows.h"|may not include'
        'platform/rpi_gl/program_main.cpp|#include "runtime/main/main_steps.h"|may not include'
        'runtime/base/os_posix/choice_layer.cpp|#include "runtime/music/music.h"|may not include'
        # GL headers where the build gives no GL API: a choice or profile
        # declared without one, in a module or in platform/
        'runtime/base/os_posix/gl_choice.cpp|#include <GL/gl.h>|reaches a GL header'
        'platform/rpi_gl/channel.cpp|#include <EGL/egl.h>|reaches a GL header'
        'platform/rpi_gl/profile_rpi_gl.cpp|#include "vtgl.h"|reaches a GL header'
        'runtime/main/profile_linux64/profile_linux64.cpp|#include <GLES2/gl2.h>|reaches a GL header'
        # every spelling of a project header
        'database/angle.cpp|#include <runtime/music/music.h>|may not include'
        'database/sub/relative.cpp|#include "../../runtime/music/music.h"|may not include'
        'runtime/base/outside.cpp|#include "../../../etc/passwd"|leaves src/'
        'database/macro.cpp|#define HEADER "runtime/music/music.h"\n#include HEADER|a macro'
        # GL and EGL headers in a core file, by every spelling
        'render/vtgl_bare.cpp|#include "vtgl.h"|reaches a GL header'
        'render/vtgl_path.cpp|#include "render/gl_desktop/vtgl.h"|reaches a GL header'
        'render/vtgl_relative.cpp|#include "gl_gles2/vtgl.h"|reaches a GL header'
        'render/vtgl_angle.cpp|#include <vtgl.h>|reaches a GL header'
        'render/gl_h.cpp|#include <GL/gl.h>|reaches a GL header'
        'render/glew.cpp|#include <GL/glew.h>|reaches a GL header'
        'content/glew_bare.cpp|#include <glew.h>|reaches a GL header'
        'content/gles2.cpp|#include <GLES2/gl2.h>|reaches a GL header'
        'content/gles3.cpp|#include <GLES3/gl3.h>|reaches a GL header'
        'database/egl.cpp|#include <EGL/egl.h>|reaches a GL header'
        'database/khr.cpp|#include <KHR/khrplatform.h>|reaches a GL header'
        'runtime/base/sdl_opengl.cpp|#include <SDL_opengl.h>|reaches a GL header'
        'runtime/base/sdl_opengl_glext.cpp|#include <SDL2/SDL_opengl_glext.h>|reaches a GL header'
        'runtime/video/sdl_opengles2.cpp|#include <SDL_opengles2.h>|reaches a GL header'
        'runtime/music/sdl_egl.cpp|#include <SDL_egl.h>|reaches a GL header'
        'render/through_header.cpp|#include "render/gl/gl_side.h"|reaches a GL header'
        'render/two_steps.cpp|#include "render/gl/gl_outer.h"|reaches a GL header'
        'render/core_header.h|#pragma once\n#include <GL/gl.h>|reaches a GL header'
        'render/through_bare.cpp|#include "core_header.h"|reaches a GL header'
        'render/spaced.cpp|  #  include   <GL/gl.h>|reaches a GL header'
        'render/continued.cpp|#include \\\n    <GL/gl.h>|reaches a GL header'
    )
    # Includes the rule lets through.
    passed=(
        'runtime/base/ok.cpp|#include "runtime/base/log.h"\n#include <cstdio>\n#include <SDL.h>'
        'runtime/video/ok.cpp|#include "runtime/video/vtvideo.h"\n#include "runtime/base/log.h"'
        'runtime/video/video_egl/ok.cpp|#include <EGL/egl.h>\n#include "vtgl.h"\n#include "runtime/video/vtvideo.h"'
        'runtime/launcher/ok.cpp|#include "runtime/video/vtvideo.h"\n#include <runtime/base/log.h>'
        'database/loader/loader_ok.cpp|#include "render/mat.h"\n#include "../../content/texgen.h"\n#include "../pool.h"\n#include "runtime/video/vtvideo.h"'
        'database/floor_ok.cpp|#include "database/pool.h"\n#include "runtime/base/log.h"'
        'render/ok.cpp|#include "content/texgen.h"\n#include "database/pool.h"'
        'content/gl/upload_ok.cpp|#include "render/mat.h"\n#include "vtgl.h"'
        'database/loader/gl/ok.cpp|#include "vtgl.h"\n#include "render/gl/gl_side.h"\n#include "database/pool.h"'
        'render/gl_desktop/ok.cpp|#include <GL/gl.h>\n#include "render/gl_desktop/vtgl.h"'
        'content/ok.cpp|// #include <GL/gl.h> (in a comment)\n#include <cmath>'
        'runtime/main/ok.cpp|#include "runtime/music/music.h"\n#include "platform/windows/sys_windows.h"'
        'platform/rpi_gles/ok.cpp|#include <bcm_host.h>\n#include <EGL/egl.h>\n#include "vtgl.h"\n#include "runtime/video/vtvideo_sdl_common.h"'
        'platform/rpi_gles/video.cpp|#include <EGL/egl.h>\n#include "render/gl_gles2/vtgl.h"'
    )
    # The build's declarations (a GL API or none) of the files above.
    declarations='vt_choice(OS posix FOLDERS runtime/base/os_posix)
vt_choice(CHANNEL pi FILES platform/rpi_gl/channel.cpp)
vt_choice(VIDEO egl GL gles2 FOLDERS runtime/video/video_egl
  FILES platform/rpi_gles/video.cpp LIBS vt_videocore)
vt_program(rpi_gl GL desktop OS posix VIDEO sdl CHANNEL pi SETTINGS window
  PROFILE platform/rpi_gl/profile_rpi_gl.cpp)
vt_program(linux64 GL desktop OS posix VIDEO sdl CHANNEL standard SETTINGS window
  PROFILE runtime/main/profile_linux64/profile_linux64.cpp)'

    make_tree() {
        local root=$1
        shift
        mkdir -p "$root"
        echo "$declarations" >"$root/CMakeLists.txt"
        local c folders=()
        for c in "${made[@]}" "$@"; do
            c=${c%%|*}
            folders+=("$root/src/${c%/*}")
        done
        mkdir -p "${folders[@]}"
        for c in "${made[@]}" "$@"; do
            [ "${c//[^|]/}" != "||" ] || c=${c%|*}  # without a case's reason
            printf '%b\n' "${c#*|}" >"$root/src/${c%%|*}"
        done
    }
    make_tree "$tmp/refused" "${refused[@]}"
    if check "$tmp/refused" >"$tmp/report"; then
        echo "includes: the wrong includes were not refused"
        exit 1
    fi
    for c in "${refused[@]}"; do echo "${c%%|*}|${c##*|}"; done >"$tmp/expected"
    # Each case's file reported, for its reason.
    if ! awk -v report="$tmp/report" '
        BEGIN { while ((getline line < report) > 0) lines[++n] = line }
        {
            split($0, c, "|")
            found = 0
            for (i = 1; i <= n; ++i)
                if (index(lines[i], "src/" c[1] ":") == 1 && index(lines[i], c[2])) found = 1
            if (!found) { print "includes: the wrong include of " c[1] " was not refused as it should (" c[2] ")"; bad = 1 }
        }
        END { exit bad }
    ' "$tmp/expected"; then
        cat "$tmp/report"
        exit 1
    fi
    make_tree "$tmp/passed" "${passed[@]}"
    if ! check "$tmp/passed" >"$tmp/report"; then
        echo "includes: allowed includes were refused:"
        cat "$tmp/report"
        exit 1
    fi
    check "$tmp/passed" 1 >"$tmp/edges"
    if ! grep -qx 'loader -> render (3 includes)' "$tmp/edges"; then
        echo "includes: the module edges are wrong:"
        cat "$tmp/edges"
        exit 1
    fi
    echo "includes: wrong includes are refused (${#refused[@]} cases), allowed ones pass (${#passed[@]} files)"
    exit 0
fi

if [ "${1:-}" = "--edges" ]; then
    check "${2:-$(cd "$(dirname "$0")/.." && pwd)}" 1
    exit 0
fi

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
if ! check "$root"; then
    echo "includes: the include rule is broken (the rule: scripts/check-includes.sh)"
    exit 1
fi
echo "includes: every include keeps the rule"
