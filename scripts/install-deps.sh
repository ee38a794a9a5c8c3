#!/usr/bin/env bash
# Installs the Debian packages of the named groups; does nothing when all
# are present (one dpkg-query call).
#   install-deps.sh play   what building the player and the sample needs
#   install-deps.sh test   all the rest: tests, fuzzers, the Windows and
#                          Raspberry Pi cross builds, Wine, qemu
# "test" includes "play". SDL2 and GLEW for Windows are built by
# scripts/build-win-deps.sh, a step of make test.
set -euo pipefail
group=${1:-test}
play=(
  build-essential cmake pkg-config
  libsdl2-dev libglew-dev libstb-dev zlib1g-dev
  libgl1-mesa-dri libglx-mesa0
  vorbis-tools fonts-dejavu-core
)
test=(
  git python3 ccache ninja-build locales
  libegl-dev libgles-dev libx11-dev mesa-utils
  libgtest-dev googletest libbenchmark-dev
  clang clang-format libclang-rt-14-dev llvm
  xvfb xauth xdotool x11-apps x11-utils imagemagick apitrace
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev
  pulseaudio pulseaudio-utils
  g++-arm-linux-gnueabihf qemu-user
)
native=$(dpkg --print-architecture)
# The Raspberry Pi programs' cross build: the armhf multiarch packages (a
# machine that is armhf itself has them under their plain names).
if [ "$native" != armhf ]; then
  test+=(libsdl2-dev:armhf libglew-dev:armhf libgl1-mesa-dri:armhf libegl-dev:armhf libgles-dev:armhf
    libx11-dev:armhf libgtest-dev:armhf zlib1g-dev:armhf)
fi
case $group in
  play) packages=("${play[@]}") ;;
  test) packages=("${play[@]}" "${test[@]}") ;;
  *) echo "install-deps.sh: unknown group '$group' (play or test)" >&2; exit 2 ;;
esac

# Installed packages as NAME:ARCH, from one query.
declare -A have=()
while read -r name arch status; do
  [ "$status" = "ii" ] && have["$name:$arch"]=1
done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Abbrev}\n' 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  case $p in
    *:*) key=$p ;;
    *) key=$p:$native ;;
  esac
  [ -n "${have[$key]:-}" ] || [ -n "${have[${p%%:*}:all]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ "$group" = test ] && [ "$native" != armhf ] && ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
fi
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
