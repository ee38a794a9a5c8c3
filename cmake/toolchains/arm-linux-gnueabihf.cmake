# Cross build for 32-bit ARM Linux (Debian armhf) over the multiarch packages
# (libsdl2-dev:armhf and the like) of this machine; sysroot is /.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# The triplet's pkg-config reads only the armhf .pc files.
set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config CACHE FILEPATH "")

# Programs the build or its tests run go through qemu-arm, without a library
# prefix: the armhf C library of multiarch sits in /lib/arm-linux-gnueabihf
# where the interpreter looks by itself; a prefix would mix in the cross
# toolchain's own copy.
find_program(VT_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VT_QEMU_ARM})
