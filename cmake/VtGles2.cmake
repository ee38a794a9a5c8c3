# OpenGL ES 2 and EGL for the programs on the GLES2 API. On a Raspberry Pi
# (the host interface's headers in /opt/vc/include) the Pi's own libraries,
# elsewhere Mesa's. Every program on GLES2 may include this file; it is read
# once.
#
# Sets VT_GLES2_LIBRARIES (the target vt_gles2_api: what GLES2 and EGL code
# links) and VT_BCM_HOST_INCLUDE_DIR (the Pi's headers, when there).
include_guard(GLOBAL)

find_path(VT_BCM_HOST_INCLUDE_DIR bcm_host.h PATHS /opt/vc/include NO_DEFAULT_PATH)
add_library(vt_gles2_api INTERFACE)
if(VT_BCM_HOST_INCLUDE_DIR)
  find_library(VT_PI_EGL_LIBRARY NAMES brcmEGL EGL PATHS /opt/vc/lib NO_DEFAULT_PATH REQUIRED)
  find_library(VT_PI_GLES2_LIBRARY NAMES brcmGLESv2 GLESv2 PATHS /opt/vc/lib NO_DEFAULT_PATH REQUIRED)
  target_include_directories(vt_gles2_api INTERFACE ${VT_BCM_HOST_INCLUDE_DIR}
    ${VT_BCM_HOST_INCLUDE_DIR}/interface/vcos/pthreads ${VT_BCM_HOST_INCLUDE_DIR}/interface/vmcs_host/linux)
  target_link_libraries(vt_gles2_api INTERFACE ${VT_PI_EGL_LIBRARY} ${VT_PI_GLES2_LIBRARY})
else()
  pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
  pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
  target_link_libraries(vt_gles2_api INTERFACE PkgConfig::EGL PkgConfig::GLESV2)
endif()
set(VT_GLES2_LIBRARIES vt_gles2_api)
