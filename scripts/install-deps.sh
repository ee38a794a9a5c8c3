#!/usr/bin/env bash
# Installs the Debian packages the project needs and the Windows libraries
# built from them; does nothing when all are present.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git python3
  libsdl2-dev libglew-dev libstb-dev zlib1g-dev
  libgl1-mesa-dri libglx-mesa0 libegl-dev libgles-dev libx11-dev mesa-utils
  libgtest-dev googletest libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick
  vorbis-tools fonts-dejavu-core apitrace
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev
  pulseaudio pulseaudio-utils
  g++-arm-linux-gnueabihf qemu-user
)
# The Raspberry Pi programs' cross build: the armhf multiarch packages (a
# machine that is armhf itself has them under their plain names).
native=$(dpkg --print-architecture)
if [ "$native" != armhf ]; then
  packages+=(libsdl2-dev:armhf libglew-dev:armhf libgl1-mesa-dri:armhf libegl-dev:armhf libgles-dev:armhf libx11-dev:armhf
    libgtest-dev:armhf zlib1g-dev:armhf)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exec bash "$(dirname "$0")/build-win-deps.sh"
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ "$native" != armhf ] && ! dpkg --print-foreign-architectures | grep -qx armhf; then
  $SUDO dpkg --add-architecture armhf
fi
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
# SDL2 and GLEW for the Windows programs, built once per machine.
exec bash "$(dirname "$0")/build-win-deps.sh"
