# Shared part of the mingw-w64 toolchains: VT_WIN_TRIPLET names the target.
# SDL2 and GLEW come from scripts/build-win-deps.sh's cache; stb's headers
# from the Linux system, which the cross find rules would otherwise hide.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VT_WIN_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VT_WIN_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VT_WIN_TRIPLET}-windres)

if(DEFINED ENV{VT_WIN_DEPS_CACHE})
  set(VT_WIN_DEPS_DIR $ENV{VT_WIN_DEPS_CACHE}/current/${VT_WIN_TRIPLET})
else()
  set(VT_WIN_DEPS_DIR /var/cache/vantric-win-deps/current/${VT_WIN_TRIPLET})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VT_WIN_TRIPLET} ${VT_WIN_DEPS_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(VT_STB_INCLUDE_HINT /usr/include/stb)

# 64-bit file offsets; one self-contained window-subsystem program. GCC
# does not align the Windows stack for the 32-byte spills of the AVX2 loops
# (gen_kernels.cpp), so the assembler makes aligned vector moves unaligned.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 ${VT_WIN_ARCH_FLAGS} -Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 ${VT_WIN_ARCH_FLAGS} -Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -mwindows")
