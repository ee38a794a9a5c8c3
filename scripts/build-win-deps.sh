#!/usr/bin/env bash
# Builds SDL2 and GLEW as static Windows libraries (i686 and x86_64 mingw-w64)
# from Debian's source packages, once per machine: the result is cached
# outside the build tree, keyed by the source versions, and reused.
set -euo pipefail

CACHE_ROOT=${VT_WIN_DEPS_CACHE:-/var/cache/vantric-win-deps}
TRIPLETS=(i686-w64-mingw32 x86_64-w64-mingw32)
JOBS=${JOBS:-4}
[ "$JOBS" -gt 4 ] && JOBS=4

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The versions of the Debian source packages the Linux build uses.
source_version() {
  dpkg-query -W -f='${source:Version}' "$1:$(dpkg --print-architecture)" 2>/dev/null || true
}
sdl_version=$(source_version libsdl2-dev)
glew_version=$(source_version libglew-dev)
if [ -z "$sdl_version" ] || [ -z "$glew_version" ]; then
  echo "build-win-deps: libsdl2-dev and libglew-dev must be installed first" >&2
  exit 1
fi
key="libsdl2-${sdl_version//:/_}_glew-${glew_version//:/_}"
cache="$CACHE_ROOT/$key"

done_all=1
for t in "${TRIPLETS[@]}"; do
  [ -f "$cache/$t/.done" ] || done_all=0
done
if [ "$done_all" -eq 1 ]; then
  [ "$(readlink "$CACHE_ROOT/current" 2>/dev/null)" = "$key" ] || $SUDO ln -sfn "$key" "$CACHE_ROOT/current"
  exit 0
fi

echo "Building SDL2 $sdl_version and GLEW $glew_version for Windows into $cache (a few minutes, once)"
$SUDO mkdir -p "$cache"
[ -w "$cache" ] || $SUDO chown "$(id -u):$(id -g)" "$CACHE_ROOT" "$cache"

# A deb-src entry with the URIs, suites and key of the machine's Debian entry.
ensure_deb_src() {
  if apt-cache showsrc libsdl2 2>/dev/null | grep -q "^Version: $sdl_version\$"; then return 0; fi
  local list=/etc/apt/sources.list.d/vantric-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822 stanzas: each "Types: deb" one copied as "Types: deb-src".
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$list.sources" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list | $SUDO tee "$list.list" >/dev/null
  else
    echo "build-win-deps: no Debian apt entry found to derive deb-src from" >&2
    exit 1
  fi
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
}
ensure_deb_src

work=$(mktemp -d "${TMPDIR:-/tmp}/vantric-win-deps.XXXXXX")
chmod 755 "$work"  # apt downloads as its own user
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source -qq --download-only "libsdl2=$sdl_version" "glew=$glew_version" >/dev/null
for dsc in *.dsc; do dpkg-source -x --no-check "$dsc" >/dev/null; done
sdl_src=$(find . -maxdepth 1 -type d -name 'libsdl2-*' | head -1)
glew_src=$(find . -maxdepth 1 -type d -name 'glew-*' | head -1)

# SDL2's configure makes one small project per check: Ninja builds those
# at about half Make's cost.
generator="Unix Makefiles"
command -v ninja >/dev/null 2>&1 && generator=Ninja

# One triplet's SDL2 and GLEW. SDL2's configure runs one check after
# another, so the two triplets build side by side.
build_triplet() {
  local t=$1
  local prefix="$cache/$t"
  rm -rf "$prefix"
  mkdir -p "$prefix/include/GL" "$prefix/lib"

  cat > "$work/$t.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${t%%-*})
set(CMAKE_C_COMPILER $t-gcc-posix)
set(CMAKE_CXX_COMPILER $t-g++-posix)
set(CMAKE_RC_COMPILER $t-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$t)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
  local arch_flags=""
  [ "$t" = i686-w64-mingw32 ] && arch_flags="-msse2 -mfpmath=sse"

  # SDL2: only what the player uses (video with its renderer and OpenGL,
  # events, audio through DirectSound and waveOut, threads, timers).
  cmake -S "$sdl_src" -B "$work/sdl-$t" -G "$generator" \
    -DCMAKE_TOOLCHAIN_FILE="$work/$t.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$arch_flags" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_VIDEO=ON -DSDL_RENDER=ON -DSDL_EVENTS=ON -DSDL_AUDIO=ON -DSDL_THREADS=ON \
    -DSDL_TIMERS=ON -DSDL_LOADSO=ON -DSDL_FILE=ON -DSDL_FILESYSTEM=ON -DSDL_CPUINFO=ON \
    -DSDL_ATOMIC=ON -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
    -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=OFF \
    -DSDL_DIRECTX=ON -DSDL_WASAPI=OFF -DSDL_OPENGL=ON -DSDL_OPENGLES=OFF \
    -DSDL_VIRTUAL_JOYSTICK=OFF -DSDL_XINPUT=OFF >"$work/sdl-$t.log" 2>&1 \
    || { tail -40 "$work/sdl-$t.log" >&2; exit 1; }
  cmake --build "$work/sdl-$t" -j "$JOBS" >>"$work/sdl-$t.log" 2>&1 || { tail -40 "$work/sdl-$t.log" >&2; exit 1; }
  cmake --install "$work/sdl-$t" >>"$work/sdl-$t.log" 2>&1 || { tail -40 "$work/sdl-$t.log" >&2; exit 1; }

  # GLEW: its one source file, static.
  $t-gcc-posix -O2 $arch_flags -DGLEW_STATIC -DGLEW_NO_GLU -I"$glew_src/include" \
    -c "$glew_src/src/glew.c" -o "$work/glew-$t.o"
  $t-ar rcs "$prefix/lib/libglew32.a" "$work/glew-$t.o"
  cp "$glew_src"/include/GL/*.h "$prefix/include/GL/"
  cp "$glew_src/LICENSE.txt" "$prefix/GLEW-LICENSE.txt"
  echo "libsdl2 $sdl_version, glew $glew_version" > "$prefix/.done"
}

pids=()
for t in "${TRIPLETS[@]}"; do
  [ -f "$cache/$t/.done" ] && continue
  build_triplet "$t" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || exit 1
$SUDO ln -sfn "$key" "$CACHE_ROOT/current"
echo "Windows libraries ready in $cache"
