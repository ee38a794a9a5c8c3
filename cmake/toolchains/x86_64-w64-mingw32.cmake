# Windows on x86-64: the same program, which runs here under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VT_WIN_TRIPLET x86_64-w64-mingw32)
set(VT_WIN_ARCH_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
