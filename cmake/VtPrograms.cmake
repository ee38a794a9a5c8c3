# The programs and how their variants are chosen.
#
# vt_program(NAME GL desktop|gles2 [REPLACE path...] [ADD file...] [LIBS target...])
#   REPLACE names shared files (paths under src/) whose functions the program
#   supplies itself in the ADD files (paths under src/); LIBS are what those
#   files need beyond the GL API's libraries.
# vt_programs_build()
#   after every vt_program: the object libraries, vtdemo_NAME and vt_NAME.
#   Only the programs named in VT_PROGRAMS (and linux64) are built, if set.
#   VT_SDL2_LIBRARIES and VT_GL_DESKTOP_LIBRARIES name SDL2 and desktop GL
#   (with GLEW) for the system being built for.
#
# The shared code is split by what it needs: files that include "vtgl.h"
# are compiled once per GL API, with that API's vtgl.h on the include path
# (src/render/gl_<api>/); the rest is compiled once for every program
# (vt_core) and sees no GL header at all. A shared file that some program
# replaces is compiled per program for the others. Programs are linked from
# object files, not archives, so a function defined twice is a link error.
# vt_NAME is a static library of the same objects for the program's tests.

set(VT_SRC ${CMAKE_SOURCE_DIR}/src)

# A build of some programs only (a cross build for the Pi) names them here;
# linux64 is always built, for the tools and the tests of the shared code.
set(VT_PROGRAMS "" CACHE STRING "Programs to build besides linux64; empty for all")

function(vt_program name)
  if(VT_PROGRAMS AND NOT name STREQUAL "linux64" AND NOT name IN_LIST VT_PROGRAMS)
    return()
  endif()
  cmake_parse_arguments(P "" "GL" "REPLACE;ADD;LIBS" ${ARGN})
  if(NOT P_GL MATCHES "^(desktop|gles2)$")
    message(FATAL_ERROR "vt_program(${name}): GL must be desktop or gles2")
  endif()
  set_property(GLOBAL APPEND PROPERTY VT_PROGRAMS ${name})
  set_property(GLOBAL PROPERTY VT_${name}_GL ${P_GL})
  set_property(GLOBAL PROPERTY VT_${name}_REPLACE ${P_REPLACE})
  set_property(GLOBAL PROPERTY VT_${name}_ADD ${P_ADD})
  set_property(GLOBAL PROPERTY VT_${name}_LIBS ${P_LIBS})
endfunction()

# The libraries of a GL API.
function(vt_gl_link target api)
  if(api STREQUAL "desktop")
    target_link_libraries(${target} INTERFACE ${VT_GL_DESKTOP_LIBRARIES})
  else()
    target_link_libraries(${target} INTERFACE ${VT_GLES2_LIBRARIES})
  endif()
endfunction()

function(vt_sanitizer_exceptions target)
  # stb_vorbis overflows a signed integer while converting samples of corrupt
  # audio, and converts an infinite float to int while sizing a corrupt
  # codebook (the result is refused); that is not ours to mend, so the
  # sanitizers look past it there.
  if(VT_SANITIZE OR VT_FUZZ)
    set_source_files_properties(${VT_SRC}/runtime/stb_vorbis_impl.cpp
      TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
      "-fno-sanitize=signed-integer-overflow;-fno-sanitize=float-cast-overflow")
  endif()
endfunction()

function(vt_programs_build)
  get_property(programs GLOBAL PROPERTY VT_PROGRAMS)
  file(GLOB all RELATIVE ${VT_SRC} CONFIGURE_DEPENDS
    ${VT_SRC}/runtime/*.cpp ${VT_SRC}/database/*.cpp ${VT_SRC}/render/*.cpp ${VT_SRC}/content/*.cpp)
  list(REMOVE_ITEM all runtime/main.cpp)
  # The generators' hot loops take square roots that need not set errno,
  # so that they vectorise; the values are the same.
  set_source_files_properties(${VT_SRC}/content/gen_kernels.cpp PROPERTIES COMPILE_OPTIONS -fno-math-errno)

  set(gl_files)
  set(core_files)
  foreach(f IN LISTS all)
    file(STRINGS ${VT_SRC}/${f} uses_gl REGEX "^#include \"vtgl\\.h\"")
    if(uses_gl)
      list(APPEND gl_files ${f})
    else()
      list(APPEND core_files ${f})
    endif()
  endforeach()

  # What is replaced, by any program and by the programs of each API.
  set(replaced_any)
  set(apis)
  foreach(p IN LISTS programs)
    get_property(api GLOBAL PROPERTY VT_${p}_GL)
    get_property(rep GLOBAL PROPERTY VT_${p}_REPLACE)
    list(APPEND apis ${api})
    foreach(r IN LISTS rep)
      list(FIND all ${r} known)
      if(known EQUAL -1)
        message(FATAL_ERROR "vt_program(${p}): REPLACE ${r} is no shared file under src/")
      endif()
    endforeach()
    list(APPEND replaced_any ${rep})
    list(APPEND replaced_${api} ${rep})
  endforeach()
  list(REMOVE_DUPLICATES apis)

  set(core_once ${core_files})
  if(replaced_any)
    list(REMOVE_ITEM core_once ${replaced_any})
  endif()
  list(TRANSFORM core_once PREPEND ${VT_SRC}/)
  add_library(vt_core_usage INTERFACE)
  target_include_directories(vt_core_usage INTERFACE ${VT_SRC} ${STB_INCLUDE_DIR})
  target_link_libraries(vt_core_usage INTERFACE ${VT_SDL2_LIBRARIES} Threads::Threads m)
  add_library(vt_core OBJECT ${core_once})
  target_link_libraries(vt_core PUBLIC vt_core_usage)
  vt_sanitizer_exceptions(vt_core)

  foreach(api IN LISTS apis)
    set(once ${gl_files})
    if(replaced_${api})
      list(REMOVE_ITEM once ${replaced_${api}})
    endif()
    list(TRANSFORM once PREPEND ${VT_SRC}/)
    add_library(vt_${api}_usage INTERFACE)
    target_include_directories(vt_${api}_usage INTERFACE ${VT_SRC}/render/gl_${api})
    target_link_libraries(vt_${api}_usage INTERFACE vt_core_usage)
    vt_gl_link(vt_${api}_usage ${api})
    add_library(vt_gl_${api} OBJECT ${once})
    target_link_libraries(vt_gl_${api} PUBLIC vt_${api}_usage)
    vt_sanitizer_exceptions(vt_gl_${api})
  endforeach()

  foreach(p IN LISTS programs)
    get_property(api GLOBAL PROPERTY VT_${p}_GL)
    get_property(rep GLOBAL PROPERTY VT_${p}_REPLACE)
    get_property(add GLOBAL PROPERTY VT_${p}_ADD)
    get_property(libs GLOBAL PROPERTY VT_${p}_LIBS)
    # Shared files that another program replaces and this one keeps.
    set(own)
    foreach(f IN LISTS core_files)
      list(FIND replaced_any ${f} r)
      list(FIND rep ${f} mine)
      if(NOT r EQUAL -1 AND mine EQUAL -1)
        list(APPEND own ${VT_SRC}/${f})
      endif()
    endforeach()
    foreach(f IN LISTS gl_files)
      list(FIND replaced_${api} ${f} r)
      list(FIND rep ${f} mine)
      if(NOT r EQUAL -1 AND mine EQUAL -1)
        list(APPEND own ${VT_SRC}/${f})
      endif()
    endforeach()
    list(TRANSFORM add PREPEND ${VT_SRC}/)
    # What the program's objects need to link: its API's libraries and LIBS.
    add_library(vt_${p}_usage INTERFACE)
    target_link_libraries(vt_${p}_usage INTERFACE vt_${api}_usage ${libs})
    set(objects $<TARGET_OBJECTS:vt_core> $<TARGET_OBJECTS:vt_gl_${api}>)
    if(own OR add)
      add_library(vt_${p}_own OBJECT ${own} ${add})
      target_link_libraries(vt_${p}_own PUBLIC vt_${p}_usage)
      vt_sanitizer_exceptions(vt_${p}_own)
      list(APPEND objects $<TARGET_OBJECTS:vt_${p}_own>)
    endif()

    add_library(vt_${p} STATIC ${objects})
    target_link_libraries(vt_${p} PUBLIC vt_${p}_usage)
    add_executable(vtdemo_${p} ${VT_SRC}/runtime/main.cpp ${objects})
    target_link_libraries(vtdemo_${p} PRIVATE vt_${p}_usage)
  endforeach()
endfunction()
