# vt_add_flavour(NAME MAIN main.cpp [REPLACE file...] [ADD file...] [DEFINES d...])
#
# Builds the shared code once for one program: library vt_NAME and program
# vtdemo_NAME. REPLACE drops shared source files whose functions the flavour
# supplies itself; ADD brings in the flavour's own files. Variants are chosen
# here, at build time, never at run time.
function(vt_add_flavour name)
  cmake_parse_arguments(F "" "MAIN" "REPLACE;ADD;DEFINES;INCLUDES" ${ARGN})
  set(sources ${VT_SHARED_SOURCES})
  foreach(r IN LISTS F_REPLACE)
    list(FILTER sources EXCLUDE REGEX "/${r}$")
  endforeach()
  list(APPEND sources ${F_ADD})
  add_library(vt_${name} STATIC ${sources})
  # stb_vorbis overflows a signed integer while converting samples of corrupt
  # audio; that is not ours to mend, so the sanitizers look past it there.
  if(VT_SANITIZE OR VT_FUZZ)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/src/runtime/stb_vorbis_impl.cpp
      TARGET_DIRECTORY vt_${name} PROPERTIES COMPILE_OPTIONS -fno-sanitize=signed-integer-overflow)
  endif()
  target_include_directories(vt_${name} PUBLIC ${F_INCLUDES} ${CMAKE_SOURCE_DIR}/src ${STB_INCLUDE_DIR})
  target_compile_definitions(vt_${name} PUBLIC ${F_DEFINES})
  target_link_libraries(vt_${name} PUBLIC PkgConfig::SDL2 PkgConfig::GLEW OpenGL::GL Threads::Threads m)
  if(F_MAIN)
    add_executable(vtdemo_${name} ${F_MAIN})
    target_link_libraries(vtdemo_${name} PRIVATE vt_${name})
  endif()
endfunction()
