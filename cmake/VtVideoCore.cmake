# OpenGL ES 2, EGL and the VideoCore host interface for the Raspberry Pi
# GLES2 program. On a Raspberry Pi (the host interface's headers in
# /opt/vc/include) the Pi's own libraries; elsewhere Mesa's EGL and GLES2
# with a stand-in of the host interface over X11 (src/platform/rpi_gles/host_x11/),
# which only this program links.
#
# Sets VT_GLES2_LIBRARIES (what the GLES2 code links) and VT_EGL_WINDOW (the
# file saying what EGL takes as the native window, under src/), and makes the
# target vt_videocore (the host interface), which the EGL video back end links.

find_path(VT_BCM_HOST_INCLUDE_DIR bcm_host.h PATHS /opt/vc/include NO_DEFAULT_PATH)
add_library(vt_gles2_api INTERFACE)
if(VT_BCM_HOST_INCLUDE_DIR)
  find_library(VT_BCM_HOST_LIBRARY bcm_host PATHS /opt/vc/lib NO_DEFAULT_PATH REQUIRED)
  find_library(VT_PI_EGL_LIBRARY NAMES brcmEGL EGL PATHS /opt/vc/lib NO_DEFAULT_PATH REQUIRED)
  find_library(VT_PI_GLES2_LIBRARY NAMES brcmGLESv2 GLESv2 PATHS /opt/vc/lib NO_DEFAULT_PATH REQUIRED)
  target_include_directories(vt_gles2_api INTERFACE ${VT_BCM_HOST_INCLUDE_DIR}
    ${VT_BCM_HOST_INCLUDE_DIR}/interface/vcos/pthreads ${VT_BCM_HOST_INCLUDE_DIR}/interface/vmcs_host/linux)
  target_link_libraries(vt_gles2_api INTERFACE ${VT_PI_EGL_LIBRARY} ${VT_PI_GLES2_LIBRARY})
  add_library(vt_videocore INTERFACE)
  target_link_libraries(vt_videocore INTERFACE ${VT_BCM_HOST_LIBRARY})
  set(VT_EGL_WINDOW platform/rpi_gles/egl_native_window_dispmanx.cpp)
  message(STATUS "GLES2 program: the Raspberry Pi's VideoCore host interface")
else()
  pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
  pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
  find_package(X11 REQUIRED)
  target_link_libraries(vt_gles2_api INTERFACE PkgConfig::EGL PkgConfig::GLESV2)
  add_library(vt_videocore STATIC ${CMAKE_SOURCE_DIR}/src/platform/rpi_gles/host_x11/bcm_host_x11.cpp)
  target_include_directories(vt_videocore PUBLIC ${CMAKE_SOURCE_DIR}/src/platform/rpi_gles/host_x11)
  target_link_libraries(vt_videocore PUBLIC X11::X11)
  set(VT_EGL_WINDOW platform/rpi_gles/host_x11/egl_native_window_x11.cpp)
  message(STATUS "GLES2 program: VideoCore host stand-in over X11")
endif()
set(VT_GLES2_LIBRARIES vt_gles2_api)
