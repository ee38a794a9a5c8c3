# SDL2 and GLEW for the Windows cross builds: static libraries that
# scripts/build-win-deps.sh builds from Debian's sources into its cache (the
# toolchain file puts that cache on the find root). stb's headers are the
# Linux system's own, outside the find root.
find_package(SDL2 REQUIRED CONFIG)
find_path(GLEW_INCLUDE_DIR GL/glew.h REQUIRED)
find_library(GLEW_STATIC_LIBRARY NAMES libglew32.a REQUIRED)
find_package(Threads REQUIRED)
find_path(STB_INCLUDE_DIR stb_image.h HINTS ${VT_STB_INCLUDE_HINT} NO_CMAKE_FIND_ROOT_PATH REQUIRED)

add_library(vt_windows_glew INTERFACE)
target_include_directories(vt_windows_glew INTERFACE ${GLEW_INCLUDE_DIR})
target_compile_definitions(vt_windows_glew INTERFACE GLEW_STATIC)
target_link_libraries(vt_windows_glew INTERFACE ${GLEW_STATIC_LIBRARY} opengl32)

# main.cpp does not include SDL.h, so main stays main: no SDL2main.
set(VT_SDL2_LIBRARIES SDL2::SDL2-static)
set(VT_GL_DESKTOP_LIBRARIES vt_windows_glew)
