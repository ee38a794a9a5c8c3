# The shared code is compiled once (vt_shared); the files that some program
# replaces (VT_VARIANT_FILES) are compiled per program. Each program gets a
# static library vt_NAME and the program vtdemo_NAME.
#
# vt_add_flavour(NAME MAIN main.cpp [REPLACE file...] [ADD file...])
#
# REPLACE drops the shared version of variant files whose functions the
# program supplies itself; ADD brings in the program's own files. Variants
# are chosen here, at build time, never at run time.

function(vt_shared_objects)
  set(sources ${VT_SHARED_SOURCES})
  foreach(v IN LISTS VT_VARIANT_FILES)
    list(FILTER sources EXCLUDE REGEX "/${v}$")
  endforeach()
  add_library(vt_shared OBJECT ${sources})
  target_include_directories(vt_shared PUBLIC ${CMAKE_SOURCE_DIR}/src ${STB_INCLUDE_DIR})
  target_link_libraries(vt_shared PUBLIC PkgConfig::SDL2 PkgConfig::GLEW OpenGL::GL Threads::Threads m)
  # stb_vorbis overflows a signed integer while converting samples of corrupt
  # audio; that is not ours to mend, so the sanitizers look past it there.
  if(VT_SANITIZE OR VT_FUZZ)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/src/runtime/stb_vorbis_impl.cpp
      TARGET_DIRECTORY vt_shared PROPERTIES COMPILE_OPTIONS -fno-sanitize=signed-integer-overflow)
  endif()
endfunction()

function(vt_add_flavour name)
  cmake_parse_arguments(F "" "MAIN" "REPLACE;ADD" ${ARGN})
  set(sources)
  foreach(v IN LISTS VT_VARIANT_FILES)
    list(FIND F_REPLACE ${v} replaced)
    if(replaced EQUAL -1)
      set(found ${VT_SHARED_SOURCES})
      list(FILTER found INCLUDE REGEX "/${v}$")
      list(APPEND sources ${found})
    endif()
  endforeach()
  foreach(r IN LISTS F_REPLACE)
    list(FIND VT_VARIANT_FILES ${r} known)
    if(known EQUAL -1)
      message(FATAL_ERROR "${name}: ${r} is not among VT_VARIANT_FILES")
    endif()
  endforeach()
  list(APPEND sources ${F_ADD})
  add_library(vt_${name} STATIC ${sources} $<TARGET_OBJECTS:vt_shared>)
  target_link_libraries(vt_${name} PUBLIC vt_shared)
  if(F_MAIN)
    add_executable(vtdemo_${name} ${F_MAIN})
    target_link_libraries(vtdemo_${name} PRIVATE vt_${name})
  endif()
endfunction()
