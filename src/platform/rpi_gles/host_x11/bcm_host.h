// The VideoCore host calls the GLES2 program makes, for builds without the
// Raspberry Pi's own host interface: a display-manager element is an X
// window of the screen's size, the display size is the X screen's.
#pragma once
#include <cstdint>

typedef uint32_t DISPMANX_DISPLAY_HANDLE_T;
typedef uint32_t DISPMANX_UPDATE_HANDLE_T;
typedef uint32_t DISPMANX_ELEMENT_HANDLE_T;
typedef uint32_t DISPMANX_RESOURCE_HANDLE_T;
typedef uint32_t DISPMANX_PROTECTION_T;

enum { DISPMANX_NO_HANDLE = 0 };
enum { DISPMANX_PROTECTION_NONE = 0 };

typedef enum {
    DISPMANX_NO_ROTATE = 0,
} DISPMANX_TRANSFORM_T;

typedef enum {
    DISPMANX_FLAGS_ALPHA_FROM_SOURCE = 0,
    DISPMANX_FLAGS_ALPHA_FIXED_ALL_PIXELS = 1,
} DISPMANX_FLAGS_ALPHA_T;

typedef struct {
    int32_t x, y, width, height;
} VC_RECT_T;

typedef struct {
    DISPMANX_FLAGS_ALPHA_T flags;
    uint32_t opacity;
    DISPMANX_RESOURCE_HANDLE_T mask;
} VC_DISPMANX_ALPHA_T;

typedef struct DISPMANX_CLAMP_T DISPMANX_CLAMP_T;

// The window record handed to EGL: the element (here the X window) and its size.
typedef struct {
    DISPMANX_ELEMENT_HANDLE_T element;
    int width;
    int height;
} EGL_DISPMANX_WINDOW_T;

void bcm_host_init(void);
// 0 with the size of display display_number, below 0 when there is none.
int32_t graphics_get_display_size(uint16_t display_number, uint32_t* width, uint32_t* height);
DISPMANX_DISPLAY_HANDLE_T vc_dispmanx_display_open(uint32_t device);
DISPMANX_UPDATE_HANDLE_T vc_dispmanx_update_start(int32_t priority);
DISPMANX_ELEMENT_HANDLE_T vc_dispmanx_element_add(DISPMANX_UPDATE_HANDLE_T update, DISPMANX_DISPLAY_HANDLE_T display,
                                                  int32_t layer, const VC_RECT_T* dest_rect,
                                                  DISPMANX_RESOURCE_HANDLE_T src, const VC_RECT_T* src_rect,
                                                  DISPMANX_PROTECTION_T protection, VC_DISPMANX_ALPHA_T* alpha,
                                                  DISPMANX_CLAMP_T* clamp, DISPMANX_TRANSFORM_T transform);
int vc_dispmanx_update_submit_sync(DISPMANX_UPDATE_HANDLE_T update);
