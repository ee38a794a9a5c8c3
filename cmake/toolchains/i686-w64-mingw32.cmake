# Windows on i386 (the delivered program). SSE2 arithmetic instead of x87,
# so generated images equal the other programs' bit for bit.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VT_WIN_TRIPLET i686-w64-mingw32)
set(VT_WIN_ARCH_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
