# The VideoCore host interface for the Raspberry Pi GLES2 program, over the
# GLES2 libraries of cmake/VtGles2.cmake. On a Raspberry Pi the Pi's own
# library; elsewhere a stand-in of the host interface over X11
# (src/platform/rpi_gles/host_x11/), which only this program links. Read once
# whatever includes it.
#
# Makes the target vt_videocore, which the EGL video back end links: the host
# interface and what EGL takes as its native window (egl_native_window_*.cpp).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/VtGles2.cmake)

if(VT_BCM_HOST_INCLUDE_DIR)
  find_library(VT_BCM_HOST_LIBRARY bcm_host PATHS /opt/vc/lib NO_DEFAULT_PATH REQUIRED)
  add_library(vt_videocore STATIC ${CMAKE_SOURCE_DIR}/src/platform/rpi_gles/egl_native_window_dispmanx.cpp)
  target_include_directories(vt_videocore PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(vt_videocore PUBLIC ${VT_BCM_HOST_LIBRARY} vt_gles2_api)
  message(STATUS "GLES2 program: the Raspberry Pi's VideoCore host interface")
else()
  find_package(X11 REQUIRED)
  add_library(vt_videocore STATIC ${CMAKE_SOURCE_DIR}/src/platform/rpi_gles/host_x11/bcm_host_x11.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/rpi_gles/host_x11/egl_native_window_x11.cpp)
  target_include_directories(vt_videocore PUBLIC ${CMAKE_SOURCE_DIR}/src/platform/rpi_gles/host_x11)
  target_include_directories(vt_videocore PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(vt_videocore PUBLIC X11::X11 vt_gles2_api)
  message(STATUS "GLES2 program: VideoCore host stand-in over X11")
endif()
