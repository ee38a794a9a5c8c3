# The programs, as one choice per axis, and the files each choice brings.
#
# vt_choice(AXIS NAME [GL desktop|gles2] [FOLDERS dir...] [FILES path...] [LIBS target...])
#   declares what choosing NAME on AXIS brings: every .cpp file in FOLDERS
#   (paths under src/) and the FILES (paths under src/, for the program
#   folders under platform/). GL says the files need that GL API (its vtgl.h
#   on their include path); only programs on that API may choose it.
# vt_program(NAME GL api OS os VIDEO video CHANNEL channel SETTINGS settings PROFILE path [LIBS target...])
#   a program: a choice on every axis, and its profile (one file under src/).
# vt_programs_build()
#   after every vt_program: the object libraries, vtdemo_NAME and vt_NAME.
#   Only the programs named in VT_PROGRAMS (and linux64) are built, if set.
#   VT_SDL2_LIBRARIES and VT_GL_DESKTOP_LIBRARIES name SDL2 and desktop GL
#   (with GLEW) for the system being built for; VT_GLES2_LIBRARIES OpenGL ES 2.
#
# In the four modules (runtime, database, render, content) a file's set is
# decided by its folder:
#   - a folder that a choice names belongs to that choice
#     (gl_desktop/, os_posix/, video_sdl/, channel_standard/, ...);
#   - a gl/ folder is compiled once per GL API, with that API's vtgl.h;
#   - a profile_NAME/ folder holds a program's profile, which only its
#     vt_program names;
#   - every other file is core, compiled once for every program, with no
#     GL header on its include path; a core file that reaches one, or any
#     include that breaks the layers, is refused by the include rule
#     (scripts/check-includes.py, over the build's compile lines and the
#     targets this file records in vt_targets.txt).
# A file under src/platform/ is compiled only where the configure names it
# (a choice's folder or files, a program's profile, the VideoCore stand-in
# of VtVideoCore.cmake); nothing warns of one that none names.
# Programs are linked from object files, not archives, so a function defined
# twice is a link error. vt_NAME is a static library of the same objects for
# the program's tests.

set(VT_SRC ${CMAKE_SOURCE_DIR}/src)
set(VT_MODULES runtime database render content)
set(VT_AXES GL OS VIDEO CHANNEL SETTINGS)

# A build of some programs only (a cross build for the Pi) names them here;
# linux64 is always built, for the tools and the tests of the shared code.
set(VT_PROGRAMS "" CACHE STRING "Programs to build besides linux64; empty for all")

function(vt_choice axis name)
  cmake_parse_arguments(C "" "GL" "FOLDERS;FILES;LIBS" ${ARGN})
  if(axis STREQUAL "GL")
    set(C_GL ${name})
  endif()
  set(files ${C_FILES})
  foreach(dir IN LISTS C_FOLDERS)
    if(NOT IS_DIRECTORY ${VT_SRC}/${dir})
      message(FATAL_ERROR "vt_choice(${axis} ${name}): no folder src/${dir}")
    endif()
    file(GLOB found RELATIVE ${VT_SRC} CONFIGURE_DEPENDS ${VT_SRC}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  foreach(f IN LISTS files)
    if(NOT EXISTS ${VT_SRC}/${f})
      message(FATAL_ERROR "vt_choice(${axis} ${name}): no file src/${f}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VT_CHOICE_FOLDERS ${C_FOLDERS})
  set_property(GLOBAL APPEND PROPERTY VT_CHOICE_FILES ${files})
  set_property(GLOBAL PROPERTY VT_${axis}_${name}_FILES ${files})
  set_property(GLOBAL PROPERTY VT_${axis}_${name}_GL ${C_GL})
  set_property(GLOBAL PROPERTY VT_${axis}_${name}_LIBS ${C_LIBS})
  set_property(GLOBAL PROPERTY VT_${axis}_${name}_FOLDERS ${C_FOLDERS})
  set_property(GLOBAL PROPERTY VT_${axis}_${name}_DECLARED 1)
  set_property(GLOBAL APPEND PROPERTY VT_DECLARED_CHOICES ${axis}_${name})
endfunction()

function(vt_program name)
  cmake_parse_arguments(P "" "GL;OS;VIDEO;CHANNEL;SETTINGS;PROFILE" "LIBS" ${ARGN})
  if(VT_PROGRAMS AND NOT name STREQUAL "linux64" AND NOT name IN_LIST VT_PROGRAMS)
    set_property(GLOBAL APPEND PROPERTY VT_UNBUILT ${P_PROFILE})
    return()
  endif()
  if(NOT P_PROFILE OR NOT EXISTS ${VT_SRC}/${P_PROFILE})
    message(FATAL_ERROR "vt_program(${name}): PROFILE must name a file under src/")
  endif()
  foreach(axis IN LISTS VT_AXES)
    set(choice ${P_${axis}})
    get_property(declared GLOBAL PROPERTY VT_${axis}_${choice}_DECLARED)
    if(NOT declared)
      message(FATAL_ERROR "vt_program(${name}): ${axis} '${choice}' is no declared choice")
    endif()
    get_property(needs GLOBAL PROPERTY VT_${axis}_${choice}_GL)
    if(needs AND NOT needs STREQUAL P_GL)
      message(FATAL_ERROR "vt_program(${name}): ${axis} ${choice} needs GL ${needs}")
    endif()
    set_property(GLOBAL PROPERTY VT_${name}_${axis} ${choice})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VT_PROGRAMS ${name})
  set_property(GLOBAL PROPERTY VT_${name}_PROFILE ${P_PROFILE})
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
    set_source_files_properties(${VT_SRC}/runtime/music/stb_vorbis_impl.cpp
      TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
      "-fno-sanitize=signed-integer-overflow;-fno-sanitize=float-cast-overflow")
    # stb_image's JPEG decoder overflows a signed integer adding up and
    # scaling the DC coefficients of hostile scan data, and shifts a zero by
    # 32 bits or more once a scan's data ends before its blocks do (its bit
    # count gone below zero); no header tells these apart from valid images,
    # and neither reaches memory.
    set_source_files_properties(${VT_SRC}/database/loader/stb_image_impl.cpp
      TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
      "-fno-sanitize=signed-integer-overflow;-fno-sanitize=shift-exponent")
  endif()
endfunction()

# What the include rule (scripts/check-includes.py) reads of this configure,
# beside compile_commands.json: vt_targets.txt in the build folder, a line
# per target that compiles files of src/ ("target NAME API", "-" for none),
# and per file or folder that a declared choice or program brings but no
# program here takes ("unbuilt PATH", under src/).
function(vt_record_target name api)
  if(NOT api)
    set(api "-")
  endif()
  set_property(GLOBAL APPEND PROPERTY VT_RECORD "target\t${name}\t${api}")
endfunction()

function(vt_write_record)
  get_property(lines GLOBAL PROPERTY VT_RECORD)
  get_property(unbuilt GLOBAL PROPERTY VT_UNBUILT)
  set(text "src\t${VT_SRC}\n")
  foreach(line IN LISTS lines)
    string(APPEND text "${line}\n")
  endforeach()
  foreach(path IN LISTS unbuilt)
    string(APPEND text "unbuilt\t${path}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/vt_targets.txt "${text}")
endfunction()

function(vt_programs_build)
  get_property(programs GLOBAL PROPERTY VT_PROGRAMS)
  # The generators' hot loops take square roots that need not set errno,
  # so that they vectorise; the values are the same.
  set_source_files_properties(${VT_SRC}/content/gen_kernels.cpp PROPERTIES COMPILE_OPTIONS -fno-math-errno)
  get_property(claimed_folders GLOBAL PROPERTY VT_CHOICE_FOLDERS)
  get_property(claimed_files GLOBAL PROPERTY VT_CHOICE_FILES)
  set(core_files)
  set(gl_files)
  foreach(module IN LISTS VT_MODULES)
    file(GLOB_RECURSE found RELATIVE ${VT_SRC} CONFIGURE_DEPENDS ${VT_SRC}/${module}/*.cpp)
    foreach(f IN LISTS found)
      get_filename_component(dir ${f} DIRECTORY)
      get_filename_component(leaf ${dir} NAME)
      if(f STREQUAL "runtime/main/main.cpp" OR dir IN_LIST claimed_folders OR f IN_LIST claimed_files
         OR leaf MATCHES "^profile_")
        # the program's entry, a choice's, or a program's profile
      elseif(leaf STREQUAL "gl")
        list(APPEND gl_files ${VT_SRC}/${f})
      elseif(f MATCHES "/(gl_|os_|video_|channel_|settings_)[a-z0-9]+/")
        message(FATAL_ERROR "src/${f} sits in a choice's folder that no vt_choice names")
      else()
        list(APPEND core_files ${f})
      endif()
    endforeach()
  endforeach()
  list(TRANSFORM core_files PREPEND ${VT_SRC}/)

  add_library(vt_core_usage INTERFACE)
  target_include_directories(vt_core_usage INTERFACE ${VT_SRC} ${STB_INCLUDE_DIR})
  target_link_libraries(vt_core_usage INTERFACE ${VT_SDL2_LIBRARIES} Threads::Threads m)
  add_library(vt_core OBJECT ${core_files})
  target_link_libraries(vt_core PUBLIC vt_core_usage)
  vt_record_target(vt_core "")
  vt_sanitizer_exceptions(vt_core)

  # Each GL API once, and each choice once, for the programs being built.
  set(apis)
  set(choices)
  foreach(p IN LISTS programs)
    get_property(api GLOBAL PROPERTY VT_${p}_GL)
    list(APPEND apis ${api})
    foreach(axis IN LISTS VT_AXES)
      get_property(choice GLOBAL PROPERTY VT_${p}_${axis})
      list(APPEND choices ${axis}_${choice})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES apis)
  list(REMOVE_DUPLICATES choices)

  foreach(api IN LISTS apis)
    add_library(vt_${api}_usage INTERFACE)
    target_include_directories(vt_${api}_usage INTERFACE ${VT_SRC}/render/gl_${api})
    target_link_libraries(vt_${api}_usage INTERFACE vt_core_usage)
    vt_gl_link(vt_${api}_usage ${api})
    add_library(vt_gl_${api} OBJECT ${gl_files})
    target_link_libraries(vt_gl_${api} PUBLIC vt_${api}_usage)
    vt_record_target(vt_gl_${api} "${api}")
  endforeach()

  foreach(c IN LISTS choices)
    get_property(files GLOBAL PROPERTY VT_${c}_FILES)
    get_property(api GLOBAL PROPERTY VT_${c}_GL)
    get_property(libs GLOBAL PROPERTY VT_${c}_LIBS)
    string(TOLOWER choice_${c} lib)
    add_library(vt_${lib}_usage INTERFACE)
    if(api)
      target_link_libraries(vt_${lib}_usage INTERFACE vt_${api}_usage ${libs})
    else()
      target_link_libraries(vt_${lib}_usage INTERFACE vt_core_usage ${libs})
    endif()
    list(TRANSFORM files PREPEND ${VT_SRC}/)
    add_library(vt_${lib} OBJECT ${files})
    target_link_libraries(vt_${lib} PUBLIC vt_${lib}_usage)
    vt_sanitizer_exceptions(vt_${lib})
    vt_record_target(vt_${lib} "${api}")
    # A library of the project's that the choice brings (vt_videocore) has
    # the choice's GL API.
    foreach(l IN LISTS libs)
      if(TARGET ${l})
        get_target_property(imported ${l} IMPORTED)
        get_target_property(type ${l} TYPE)
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
          vt_record_target(${l} "${api}")
        endif()
      endif()
    endforeach()
  endforeach()
  get_property(declared GLOBAL PROPERTY VT_DECLARED_CHOICES)
  foreach(c IN LISTS declared)
    if(NOT c IN_LIST choices)
      get_property(files GLOBAL PROPERTY VT_${c}_FILES)
      get_property(folders GLOBAL PROPERTY VT_${c}_FOLDERS)
      set_property(GLOBAL APPEND PROPERTY VT_UNBUILT ${files} ${folders})
    endif()
  endforeach()

  foreach(p IN LISTS programs)
    get_property(api GLOBAL PROPERTY VT_${p}_GL)
    get_property(profile GLOBAL PROPERTY VT_${p}_PROFILE)
    get_property(libs GLOBAL PROPERTY VT_${p}_LIBS)
    add_library(vt_${p}_usage INTERFACE)
    target_link_libraries(vt_${p}_usage INTERFACE vt_${api}_usage ${libs})
    set(objects $<TARGET_OBJECTS:vt_core> $<TARGET_OBJECTS:vt_gl_${api}>)
    foreach(axis IN LISTS VT_AXES)
      get_property(choice GLOBAL PROPERTY VT_${p}_${axis})
      string(TOLOWER choice_${axis}_${choice} lib)
      target_link_libraries(vt_${p}_usage INTERFACE vt_${lib}_usage)
      list(APPEND objects $<TARGET_OBJECTS:vt_${lib}>)
    endforeach()
    add_library(vt_${p}_profile OBJECT ${VT_SRC}/${profile})
    target_link_libraries(vt_${p}_profile PUBLIC vt_core_usage)
    vt_record_target(vt_${p}_profile "")
    list(APPEND objects $<TARGET_OBJECTS:vt_${p}_profile>)

    add_library(vt_${p} STATIC ${objects})
    target_link_libraries(vt_${p} PUBLIC vt_${p}_usage)
    add_executable(vtdemo_${p} ${VT_SRC}/runtime/main/main.cpp ${objects})
    target_link_libraries(vtdemo_${p} PRIVATE vt_${p}_usage)
    # main.cpp is compiled with the program's GL API on its include path,
    # but is core: it has none.
    vt_record_target(vtdemo_${p} "")
  endforeach()
  vt_write_record()
endfunction()
