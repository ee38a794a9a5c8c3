#!/usr/bin/env python3
"""The include rule of src/, judged on what the compiler reads.

For every source of src/ that a build compiles (its compile_commands.json,
with each entry's own flags) and for every other file of src/ (a header, a
.hpp, a .inl, a .cpp no target compiles: preprocessed alone with the flags
of a source of its folder), the compiler's own dependency output (-M) says
every file the file reaches, through any chain; its -H tree says through
which includes. Each reached file is judged by its real path (a symlinked
folder counts as where it points):

Rooms, from the bottom (a room may reach only these):
  runtime/base/       runtime/base/.
  runtime/video/,     runtime/base/ and their own room.
  runtime/music/
  runtime/launcher/   runtime/base/, its own room, runtime/video/vtvideo.h.
  database/ (the floor: pools, records, package file, XML, budget,
                      Variables, cosine) runtime/base/, runtime/video/vtvideo.h,
                      the floor.
  content/            the floor and content/ (its gl/ upload files also
                      render/).
  render/             the floor, content/ and render/.
  database/loader/    the floor, content/, render/ and the loader.
  runtime/main/       anything of src/.
  platform/NAME/      anything but runtime/main/ and another program's room.
A file without a GL API reaches no GL or EGL header (GL/, GLES*/, EGL/,
KHR/, glew, SDL_opengl*.h, SDL_opengles*.h, SDL_egl.h, any vtgl.h); a file
with one may reach its API's render/gl_API/vtgl.h whatever its room. A
file's GL API is its target's, as the configure recorded it
(BUILD/vt_targets.txt, cmake/VtPrograms.cmake); a file no target compiles
has the GL APIs of the sources of its folder. No include leaves src/ by a
path through it ("../../x.h").

  check-includes.py BUILD...          judges src/ by each build's compile lines;
                                      a file of src/ that none of them judges
                                      is refused
  check-includes.py --edges BUILD...  prints the includes between the rooms,
                                      "FROM -> TO (N includes)"
  check-includes.py --self-test       plants every case in a scratch CMake
                                      project and checks each verdict
"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))

# Each room and what it may reach: rooms, and single files of other rooms.
BASE = ["runtime/base"]
FLOOR = BASE + ["database", "@runtime/video/vtvideo.h"]
RULES = {
    "runtime/base": BASE,
    "runtime/video": BASE + ["runtime/video"],
    "runtime/music": BASE + ["runtime/music"],
    "runtime/launcher": BASE + ["runtime/launcher", "@runtime/video/vtvideo.h"],
    "database": FLOOR,
    "content": FLOOR + ["content", "content/gl"],
    "content/gl": FLOOR + ["content", "content/gl", "render"],
    "render": FLOOR + ["content", "content/gl", "render"],
    "database/loader": FLOOR + ["content", "content/gl", "render", "database/loader"],
}
# Longest first: a file's room is the first that holds it.
ROOM_FOLDERS = ["content/gl", "database/loader", "runtime/base", "runtime/video", "runtime/music",
                "runtime/launcher", "runtime/main", "database", "content", "render"]
GL_FOLDERS = {"GL", "GLES", "GLES2", "GLES3", "EGL", "KHR"}
GL_FILE = re.compile(r"^(vtgl|glew|glxew|wglew|eglew|SDL_egl)\.h$|^SDL_opengl(es)?[A-Za-z0-9_]*\.h$")
VTGL = re.compile(r"^render/gl_([a-z0-9]+)/vtgl\.h$")
C_FAMILY = (".c", ".cc", ".cpp", ".cxx", ".c++")
SKIPPED = (".rc", ".manifest")


def room(rel):
    for r in ROOM_FOLDERS:
        if rel.startswith(r + "/"):
            return r
    parts = rel.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return None


def may_reach(src_room, rel):
    to = room(rel)
    if src_room == "runtime/main":
        return True
    if src_room.startswith("platform/"):
        return to != "runtime/main" and (to is None or not to.startswith("platform/") or to == src_room)
    allowed = RULES.get(src_room, [])
    return to in allowed or "@" + rel in allowed


def gl_header(path):
    parts = path.split("/")
    return GL_FILE.match(parts[-1]) is not None or any(p in GL_FOLDERS for p in parts[:-1])


def read_record(build):
    src, targets, unbuilt = None, {}, []
    with open(os.path.join(build, "vt_targets.txt")) as f:
        for line in f:
            w = line.rstrip("\n").split("\t")
            if w[0] == "src":
                src = os.path.realpath(w[1])
            elif w[0] == "target":
                targets[w[1]] = "" if w[2] == "-" else w[2]
            elif w[0] == "unbuilt":
                unbuilt.append(w[1])
    return src, targets, [os.path.realpath(os.path.join(src, u)) for u in unbuilt]


def under(path, folder):
    return path == folder or path.startswith(folder + "/")


# The entry's arguments without its output, its dependency options and its
# input file.
def entry_flags(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, target, skip = [], None, False
    for i, a in enumerate(args):
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            if a == "-o" and i + 1 < len(args):
                target = args[i + 1]
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD", "-M", "-MM", "-MP") or a == entry["file"]:
            continue
        out.append(a)
    m = re.search(r"(?:^|/)CMakeFiles/([^/]+)\.dir/", target or entry.get("output", ""))
    return out, m.group(1) if m else None


def depfile_paths(text):
    text = text.replace("\\\n", " ")
    text = text[text.index(":") + 1:] if ":" in text else ""
    paths, cur, i = [], "", 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text) and text[i + 1] in " #":
            cur += text[i + 1]
            i += 2
            continue
        if c.isspace():
            if cur:
                paths.append(cur)
            cur = ""
        else:
            cur += c
        i += 1
    if cur:
        paths.append(cur)
    return [p.replace("$$", "$") for p in paths]


class Build:
    def __init__(self, build, jobs):
        self.dir = os.path.realpath(build)
        self.src, self.targets, self.unbuilt = read_record(self.dir)
        with open(os.path.join(self.dir, "compile_commands.json")) as f:
            entries = json.load(f)
        self.runs = []  # (file, APIs, flags, directory)
        self.sources = {}
        for e in entries:
            flags, target = entry_flags(e)
            path = os.path.realpath(os.path.join(e["directory"], e["file"]))
            if target not in self.targets or not under(path, self.src) or not path.endswith(C_FAMILY):
                continue
            api = self.targets[target]
            self.sources.setdefault(path, []).append((api, flags, e["directory"]))
        for path, uses in self.sources.items():
            for api, flags, directory in uses:
                self.runs.append((path, {api} - {""}, flags + [path], directory))
        for path in self.files():
            if path in self.sources or any(under(path, u) for u in self.unbuilt):
                continue
            uses = self.folder_uses(os.path.dirname(path))
            if not uses:
                continue
            # A header of a folder with GL code is read with each API's flags.
            apis = {api for api, _, _ in uses}
            with_gl = sorted(apis - {""}) or [""]
            for api in with_gl:
                api_, flags, directory = next(u for u in uses if u[0] == api)
                lang = "c" if path.endswith(".c") else "c++"
                self.runs.append((path, apis - {""}, flags + ["-x", lang, path], directory))
        self.results = list(concurrent.futures.ThreadPoolExecutor(jobs).map(self.read, self.runs))

    def files(self):
        found = set()
        for folder, dirs, names in os.walk(self.src):
            for n in names:
                p = os.path.realpath(os.path.join(folder, n))
                if os.path.isfile(p) and not n.endswith(SKIPPED) and under(p, self.src):
                    found.add(p)
        return sorted(found)

    # The compile lines of the sources of a folder, else of its sub-folders,
    # else of the folder above it within its room.
    def folder_uses(self, folder):
        own = room(self.rel(folder) + "/-")
        while under(folder, self.src) and folder != self.src:
            for near in (lambda p: os.path.dirname(p) == folder, lambda p: under(p, folder)):
                uses = [u for p, us in self.sources.items() if near(p) for u in us]
                if uses:
                    return uses
            folder = os.path.dirname(folder)
            if own is None or room(self.rel(folder) + "/-") != own:
                break
        return []

    # What the compiler reads of one file: every file it reaches, the
    # include tree, its include folders; or its error.
    def read(self, run):
        path, apis, flags, directory = run
        with tempfile.TemporaryDirectory() as tmp:
            dep = os.path.join(tmp, "f.d")
            cmd = flags[:1] + ["-w", "-H", "-M", "-MF", dep] + flags[1:]
            p = subprocess.run(cmd, cwd=directory, capture_output=True, text=True)
            if p.returncode != 0 or not os.path.exists(dep):
                errors = [l for l in p.stderr.splitlines() if re.search(r"\berror: ", l)]
                return {"error": errors[0] if errors else p.stderr.strip()[-300:]}
            with open(dep) as f:
                found = [os.path.join(directory, d) for d in depfile_paths(f.read())]
        # Every file by its real path; and where the compiler found it, as
        # it names it (a path through src/ that leaves it).
        reached = [os.path.realpath(d) for d in found]
        seen_at = {os.path.realpath(d): d for d in found}
        tree, stack = {}, [path]
        for line in p.stderr.splitlines():
            m = re.match(r"^(\.+) (.*)$", line)
            if m:
                depth = len(m.group(1))
                f = os.path.realpath(os.path.join(directory, m.group(2)))
                del stack[depth:]
                tree.setdefault(f, stack[-1] if stack else path)
                stack.append(f)
        return {"reached": reached, "seen_at": seen_at, "tree": tree}

    def rel(self, path):
        return os.path.relpath(path, self.src) if under(path, self.src) else path

    def chain(self, result, target):
        steps, f = [], result["tree"].get(target)
        while f is not None and f in result["tree"] and len(steps) < 20:
            steps.append(self.rel(f))
            f = result["tree"].get(f)
        return " (through " + ", ".join(reversed(steps)) + ")" if steps else ""

    def verdicts(self):
        found = []
        for (path, apis, _, _), result in zip(self.runs, self.results):
            name = "src/" + self.rel(path)
            if "error" in result:
                found.append(f"{name}: the compiler could not read it: {result['error']}")
                continue
            r = room(self.rel(path))
            if r is None:
                found.append(f"{name}: lies in no room of the include rule")
                continue
            refused = {}
            for d in result["reached"]:
                if d != path:
                    why = self.refusal(r, apis, result, d)
                    if why:
                        refused[d] = why
            # Each wall told once: where the chain first crosses it.
            for d, why in refused.items():
                f, above = result["tree"].get(d), False
                for _ in range(50):
                    if f is None or f == path:
                        break
                    above = above or f in refused
                    f = result["tree"].get(f)
                if not above:
                    found.append(f"{name}: {why}{self.chain(result, d)}")
        return found

    # Why the file of room r with GL APIs apis may not reach d, or None.
    def refusal(self, r, apis, result, d):
        if not under(d, self.src):
            # (the sanitizers' ignore lists that clang reads are no includes)
            if result["seen_at"][d].startswith(self.src + "/"):
                return f"reaches {d}, out of src/ through {result['seen_at'][d]}"
            if not apis and gl_header(d):
                return f"a file without a GL API reaches a GL header: {d}"
            return None
        rel = self.rel(d)
        api = VTGL.match(rel)
        if api and api.group(1) in apis:
            return None
        if gl_header(rel) and not apis:
            return f"a file without a GL API reaches a GL header: src/{rel}"
        if not may_reach(r, rel):
            return f"{r}/ may not reach src/{rel}"
        return None

    def edges(self):
        pairs = set()
        for result in self.results:
            for child, parent in result.get("tree", {}).items():
                if under(child, self.src) and under(parent, self.src):
                    pairs.add((parent, child))
        return pairs


def judge(builds, jobs, edges=False):
    """The verdicts (or with edges, the edge lines) and the closing line."""
    read = [Build(b, jobs) for b in builds]
    if edges:
        count = {}
        for parent, child in set().union(*(b.edges() for b in read)):
            a, z = room(read[0].rel(parent)), room(read[0].rel(child))
            if a != z:
                count[(a, z)] = count.get((a, z), 0) + 1
        return [f"{a} -> {z} ({n} includes)" for (a, z), n in
                sorted(count.items(), key=lambda e: (str(e[0][0]), str(e[0][1])))], ""
    found = []
    for b in read:
        found += b.verdicts()
    # A file of src/ that none of the builds judges: refused when they are
    # several (make test-includes gives every program's); one build leaves
    # the folders it compiles nothing of to the others.
    judged = set().union(*({r[0] for r in b.runs} for b in read))
    left = sorted(set().union(*(b.files() for b in read)) - judged)
    if len(read) > 1:
        found += [f"src/{read[0].rel(p)}: no build here judges it (none compiles a source of its folder)"
                  for p in left]
    names = ", ".join(os.path.relpath(b.dir, ROOT) if under(b.dir, ROOT) else b.dir for b in read)
    if found:
        return sorted(set(found)), f"includes: the include rule is broken in {names} (the rule: scripts/check-includes.py)"
    return [], (f"includes: every file of src/ keeps the include rule in {names} "
                f"({sum(len(b.runs) for b in read)} compiler readings"
                + (f"; {len(left)} files of folders it compiles nothing of left to the other builds)"
                   if len(read) == 1 and left else ")"))


def check(builds, jobs, edges=False):
    lines, closing = judge(builds, jobs, edges)
    for line in lines:
        print(line)
    if closing:
        print(closing)
    return 1 if lines and not edges else 0



# The self-test's scratch project: the programs' declarations, over
# cmake/VtPrograms.cmake. A `)` in a comment inside vt_choice( must not hide
# the channel choice's file; an include folder and a force-include added.
PLANTED_CMAKE = """cmake_minimum_required(VERSION 3.25)
project(planted LANGUAGES CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_CXX_STANDARD 17)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
set(VT_SDL2_LIBRARIES PkgConfig::SDL2)
add_library(Threads::Threads INTERFACE IMPORTED)
include(@ROOT@/cmake/VtPrograms.cmake)
vt_choice(GL desktop FOLDERS render/gl_desktop)
vt_choice(GL gles2 FOLDERS render/gl_gles2)
vt_choice(OS posix FOLDERS runtime/base/os_posix)
vt_choice(OS windows FILES platform/windows/sys_windows.cpp)
vt_choice(VIDEO sdl GL desktop FOLDERS runtime/video/video_sdl)
vt_choice(VIDEO egl GL gles2 FOLDERS runtime/video/video_egl FILES platform/rpi_gles/video.cpp)
vt_choice(CHANNEL standard FOLDERS content/channel_standard)
vt_choice(CHANNEL pi # the Pi's (a negative value gives 0)
  FILES platform/rpi_gl/channel.cpp)
vt_choice(SETTINGS window FOLDERS runtime/launcher/settings_window)
vt_choice(SETTINGS none FOLDERS runtime/launcher/settings_none)
vt_program(linux64 GL desktop OS posix VIDEO sdl CHANNEL standard SETTINGS window
  PROFILE runtime/main/profile_linux64/profile_linux64.cpp)
vt_program(rpi_gl GL desktop OS posix VIDEO sdl CHANNEL pi SETTINGS window
  PROFILE platform/rpi_gl/profile_rpi_gl.cpp)
vt_program(rpi_gles GL gles2 OS posix VIDEO egl CHANNEL pi SETTINGS none
  PROFILE platform/rpi_gles/profile_rpi_gles.cpp)
vt_programs_build()
target_include_directories(vt_core PRIVATE ${VT_SRC}/database/loader)
set_source_files_properties(${VT_SRC}/content/forced.cpp PROPERTIES COMPILE_OPTIONS "-include;GL/gl.h")
"""
LOADER = '#include "database/loader/loader_internal.h"'
# The files every case stands on.
PLANTED_BASE = {
    "runtime/base/log.h": "#pragma once",
    "runtime/base/os_posix/sys_posix.cpp": "",
    "runtime/video/vtvideo.h": '#pragma once\n#include "runtime/base/log.h"',
    "runtime/video/vtvideo_sdl_common.h": "#pragma once",
    "runtime/video/video_sdl/video_sdl.cpp": '#include "vtgl.h"',
    "runtime/music/music.h": "#pragma once",
    "runtime/launcher/settings_none/none.cpp": "",
    "runtime/main/main.cpp": LOADER + '\n#include "render/mat.h"',
    "runtime/main/main_steps.h": "#pragma once",
    "runtime/main/profile_linux64/profile_linux64.cpp": "#include <GLES2/gl2.h>",
    "platform/windows/sys_windows.h": "#pragma once",
    "platform/windows/sys_windows.cpp": "#include <windows.h>",
    "platform/rpi_gles/profile_rpi_gles.cpp": "",
    "render/gl_desktop/vtgl.h": "#pragma once\n#include <GL/glew.h>",
    "render/gl_desktop/fixed.cpp": '#include "vtgl.h"',
    "render/gl_gles2/vtgl.h": "#pragma once\n#include <GLES2/gl2.h>",
    "render/gl_gles2/fixed.cpp": '#include "vtgl.h"',
    "render/gl/gl_side.h": '#pragma once\n#include "vtgl.h"',
    "render/gl/gl_outer.h": '#pragma once\n#include "render/gl/gl_side.h"',
    "render/gl/gl_side.cpp": '#include "render/gl/gl_outer.h"',
    "render/mat.h": "#pragma once",
    "content/texgen.h": "#pragma once",
    "content/channel_standard/channel.cpp": "",
    "database/pool.h": "#pragma once",
    "database/loader/loader_internal.h": "#pragma once",
    "database/loader/loader_part.cpp": '#include "database/loader/loader_internal.h"',
}
# Each case: a file, its text, and what its verdict must say (None: it
# passes). Every file above passes.
PLANTED = [
    # the layers
    ("runtime/base/layer_up.cpp", '#include "runtime/video/vtvideo.h"', "runtime/base/ may not reach"),
    ("runtime/video/layer_side.cpp", '#include "runtime/music/music.h"', "runtime/video/ may not reach"),
    ("runtime/music/layer_side.cpp", '#include "runtime/video/vtvideo.h"', "runtime/music/ may not reach"),
    ("runtime/launcher/settings_window/layer_video.cpp", '#include "runtime/video/vtvideo_sdl_common.h"',
     "runtime/launcher/ may not reach"),
    ("runtime/base/os_posix/choice_layer.cpp", '#include "runtime/music/music.h"', "runtime/base/ may not reach"),
    ("database/layer_music.cpp", '#include "runtime/music/music.h"', "database/ may not reach"),
    ("content/layer_main.cpp", '#include "runtime/main/main_steps.h"', "content/ may not reach"),
    ("platform/rpi_gl/other_program.cpp", '#include "platform/windows/sys_windows.h"',
     "platform/rpi_gl/ may not reach"),
    ("platform/rpi_gl/program_main.cpp", '#include "runtime/main/main_steps.h"', "platform/rpi_gl/ may not reach"),
    # the engine's walls, directly and through other headers
    ("render/scene.cpp", LOADER, "render/ may not reach src/database/loader/"),
    ("content/genmesh.cpp", '#include "render/mat.h"', "content/ may not reach src/render/"),
    ("database/variable.cpp", '#include "render/mat.h"', "database/ may not reach src/render/"),
    ("content/to_loader.cpp", LOADER, "content/ may not reach src/database/loader/"),
    ("database/to_loader.cpp", LOADER, "database/ may not reach src/database/loader/"),
    ("database/records.h", '#pragma once\n#include "content/texgen.h"', "database/ may not reach src/content/"),
    ("content/bridge.h", "#pragma once\n" + LOADER, "content/ may not reach src/database/loader/"),
    ("render/through_content.cpp", '#include "content/bridge.h"', "(through content/bridge.h)"),
    ("database/floor_hdr.h", '#pragma once\n#include "database/pool.h"\n#include "content/texgen.h"',
     "database/ may not reach src/content/texgen.h"),
    ("database/floor_via.cpp", '#include "database/floor_hdr.h"', "(through database/floor_hdr.h)"),
    # every spelling, every kind of file
    ("render/comment_before.cpp", "/* the records */ " + LOADER, "render/ may not reach src/database/loader/"),
    ("render/digraph.cpp", "%:include \"database/loader/loader_internal.h\"",
     "render/ may not reach src/database/loader/"),
    ("render/through_link.cpp", '#include "render/alias/loader_internal.h"',
     "render/ may not reach src/database/loader/loader_internal.h"),
    ("render/includes_cpp.cpp", '#include "database/loader/loader_part.cpp"',
     "render/ may not reach src/database/loader/loader_part.cpp"),
    ("render/bare_name.cpp", '#include "loader_internal.h"', "render/ may not reach src/database/loader/"),
    ("content/helper.hpp", "#pragma once\n" + LOADER, "content/ may not reach src/database/loader/"),
    ("content/uses_hpp.cpp", '#include "content/helper.hpp"', "(through content/helper.hpp)"),
    ("render/orphan.inl", "#include <GL/gl.h>", "without a GL API reaches a GL header"),
    ("database/angle.cpp", "#include <runtime/music/music.h>", "database/ may not reach"),
    ("database/sub/relative.cpp", '#include "../../runtime/music/music.h"', "database/ may not reach"),
    ("database/macro.cpp", '#define HEADER "runtime/music/music.h"\n#include HEADER', "database/ may not reach"),
    ("runtime/base/outside.cpp", '#include "../../../../outside/secret.h"', "out of src/"),
    ("render/nowhere.cpp", '#include "render/nowhere.h"', "could not read"),
    # GL headers where the build gives no GL API, by every spelling
    ("runtime/base/os_posix/gl_choice.cpp", "#include <GL/gl.h>", "GL header"),
    ("platform/rpi_gl/channel.cpp", "#include <EGL/egl.h>", "GL header"),
    ("platform/rpi_gl/profile_rpi_gl.cpp", '#include "render/gl_desktop/vtgl.h"', "GL header"),
    ("runtime/main/profile_linux64/profile_linux64.cpp", "#include <GLES2/gl2.h>", "GL header"),
    ("content/forced.cpp", "int forced;", "GL header: /usr/include/GL/gl.h"),
    ("render/vtgl_path.cpp", '#include "render/gl_desktop/vtgl.h"', "GL header"),
    ("render/vtgl_relative.cpp", '#include "gl_gles2/vtgl.h"', "GL header"),
    ("render/vtgl_bare.cpp", '#include "vtgl.h"', "could not read"),
    ("render/gl_h.cpp", "#include <GL/gl.h>", "GL header"),
    ("render/glew.cpp", "#include <GL/glew.h>", "GL header"),
    ("content/gles2.cpp", "#include <GLES2/gl2.h>", "GL header"),
    ("content/gles3.cpp", "#include <GLES3/gl3.h>", "GL header"),
    ("database/egl.cpp", "#include <EGL/egl.h>", "GL header"),
    ("database/khr.cpp", "#include <KHR/khrplatform.h>", "GL header"),
    ("runtime/base/sdl_opengl.cpp", "#include <SDL_opengl.h>", "GL header"),
    ("runtime/base/sdl_opengl_glext.cpp", "#include <SDL2/SDL_opengl_glext.h>", "GL header"),
    ("runtime/video/sdl_opengles2.cpp", "#include <SDL_opengles2.h>", "GL header"),
    ("runtime/music/sdl_egl.cpp", "#include <SDL_egl.h>", "GL header"),
    ("render/through_header.cpp", '#include "render/gl/gl_side.h"', "could not read"),
    ("render/two_steps.cpp", '#include "render/gl/gl_outer.h"', "could not read"),
    ("render/core_header.h", "#pragma once\n#include <GL/gl.h>", "GL header"),
    ("render/through_bare.cpp", '#include "core_header.h"', "(through render/core_header.h)"),
    ("render/spaced.cpp", "  #  include   <GL/gl.h>", "GL header"),
    ("render/continued.cpp", "#include \\\n    <GL/gl.h>", "GL header"),
    # what passes
    ("content/if0.cpp", "#if 0\n#include <GL/gl.h>\n" + LOADER + "\n#endif", None),
    ("content/commented.cpp", "/*\n#include <GL/gl.h>\n*/\n// #include <GL/gl.h>\n#include <cmath>", None),
    ("runtime/base/ok.cpp", '#include "runtime/base/log.h"\n#include <cstdio>\n#include <SDL.h>', None),
    ("runtime/video/ok.cpp", '#include "runtime/video/vtvideo.h"\n#include "runtime/base/log.h"', None),
    ("runtime/video/video_egl/ok.cpp", '#include <EGL/egl.h>\n#include "vtgl.h"\n#include "runtime/video/vtvideo.h"',
     None),
    ("runtime/launcher/settings_window/ok.cpp", '#include "runtime/video/vtvideo.h"\n#include <runtime/base/log.h>',
     None),
    ("database/loader/loader_ok.cpp", '#include "render/mat.h"\n#include "../../content/texgen.h"\n'
     '#include "../pool.h"\n#include "runtime/video/vtvideo.h"', None),
    ("database/floor_ok.cpp", '#include "database/pool.h"\n#include "runtime/base/log.h"', None),
    ("render/ok.cpp", '#include "content/texgen.h"\n#include "database/pool.h"', None),
    ("content/gl/upload_ok.cpp", '#include "render/mat.h"\n#include "vtgl.h"', None),
    ("database/loader/gl/ok.cpp", '#include "vtgl.h"\n#include "render/gl/gl_side.h"\n#include "database/pool.h"',
     None),
    ("render/gl_desktop/ok.cpp", '#include "render/gl_desktop/vtgl.h"\n#include <GL/gl.h>', None),
    ("runtime/main/ok.cpp", '#include "runtime/music/music.h"\n#include "platform/windows/sys_windows.h"', None),
    ("platform/rpi_gles/ok.hpp", '#include <EGL/egl.h>\n#include "vtgl.h"\n#include "runtime/video/vtvideo_sdl_common.h"',
     None),
    ("platform/rpi_gles/video.cpp", '#include <EGL/egl.h>\n#include "render/gl_gles2/vtgl.h"', None),
]


def plant(top):
    proj = os.path.join(top, "planted")
    os.makedirs(os.path.join(top, "outside"))
    with open(os.path.join(top, "outside", "secret.h"), "w") as f:
        f.write("#pragma once\n")
    files = dict(PLANTED_BASE)
    files.update({path: text for path, text, _ in PLANTED})
    for path, text in files.items():
        full = os.path.join(proj, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        # (each file's text its own: GCC's #pragma once takes files of the
        # same text and time for one)
        with open(full, "w") as f:
            f.write(f"{text}\n// {path}\n")
    # A symlinked folder counts as where it points.
    os.symlink("../database/loader", os.path.join(proj, "src", "render", "alias"))
    with open(os.path.join(proj, "CMakeLists.txt"), "w") as f:
        f.write(PLANTED_CMAKE.replace("@ROOT@", ROOT))
    return proj


def self_test(verbose):
    with tempfile.TemporaryDirectory() as top:
        proj = plant(top)
        build = os.path.join(proj, "build")
        p = subprocess.run(["cmake", "-S", proj, "-B", build, "-G", "Unix Makefiles"], capture_output=True, text=True,
                           env=dict(os.environ, CMAKE_CXX_COMPILER_LAUNCHER=""))
        if p.returncode != 0:
            print(p.stdout + p.stderr)
            print("includes: the self-test's scratch project did not configure")
            return 1
        verdicts, _ = judge([build], 4)
        edges, _ = judge([build], 4, edges=True)
        bad = 0
        cases = [(path, None) for path in PLANTED_BASE if path not in {c[0] for c in PLANTED}]
        cases += [(path, want) for path, _, want in PLANTED]
        for path, want in cases:
            said = [v for v in verdicts if v.startswith(f"src/{path}: ")]
            ok = any(want in v for v in said) if want else not said
            if verbose:
                print(f"{'refused' if said else 'passed'}: src/{path}" + (f" ({said[0].split(': ', 1)[1]})" if said else ""))
            if not ok:
                bad = 1
                print(f"includes: src/{path} should be " + (f"refused ({want})" if want else "passed") +
                      (": " + "; ".join(said) if said else ", and passed"))
        named = {f"src/{path}: " for path, _ in cases}
        for v in verdicts:
            if not any(v.startswith(n) for n in named):
                bad = 1
                print(f"includes: an unplanted verdict: {v}")
        if "runtime/video -> render (2 includes)" not in edges:
            bad = 1
            print("includes: the edges are wrong:\n" + "\n".join(edges))
        if bad:
            return 1
        refused = sum(1 for c in PLANTED if c[2])
        print(f"includes: wrong includes are refused ({refused} cases), allowed ones pass "
              f"({len(cases) - refused} files)")
        return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    jobs = int(os.environ.get("VT_INCLUDE_JOBS", "4"))
    if args[:1] == ["--self-test"]:
        sys.exit(self_test("-v" in args))
    if args[:1] == ["--edges"]:
        sys.exit(check(args[1:] or [os.path.join(ROOT, "build/release")], jobs, edges=True))
    sys.exit(check(args or [os.path.join(ROOT, "build/release")], jobs))
