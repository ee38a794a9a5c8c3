# The sample demo's package and music (sample_package), made by the build's
# own tools into sample-play/ of the build tree.
set(VT_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample-play)
add_custom_command(
  OUTPUT ${VT_SAMPLE_DIR}/sample.dpk ${VT_SAMPLE_DIR}/sample.ogg
  COMMAND ${CMAKE_COMMAND} -E env "VT_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
          bash ${CMAKE_SOURCE_DIR}/samples/build.sh ${CMAKE_BINARY_DIR} ${VT_SAMPLE_DIR}
  DEPENDS vtsample vtpack ${CMAKE_SOURCE_DIR}/samples/build.sh
          ${CMAKE_SOURCE_DIR}/samples/demo/demo.xml ${CMAKE_SOURCE_DIR}/samples/demo/loading.xml
  COMMENT "Packing the sample demo")
add_custom_target(sample_package ALL DEPENDS ${VT_SAMPLE_DIR}/sample.dpk)
