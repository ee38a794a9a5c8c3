// The loader: package discovery, the two demo contexts and what the main
// program steps and reads; the contexts, incremental loading and the node
// readers are in loader_internal.h.
#pragma once
#include <cstdint>

#include "database/demo.h"
#include "runtime/video/vtvideo.h"

struct LoaderState;

struct Package {
    char* file_name;
    LoaderState* loader_state;
};

// Front end.
// The first package of the working folder (1: none), opened as below.
int32_t loader_open(Package* package, uint8_t use_glsl, uint8_t keep_pixels, uint8_t build_for_renderer);
// The package at path: opened (2: it cannot be), its directory indexed, both
// descriptions' entries read and the images they share found.
int32_t loader_open_file(Package* package, const char* path, uint8_t use_glsl, uint8_t keep_pixels,
                         uint8_t build_for_renderer);
int32_t loader_step_loading_screen(Package* package, const GlCaps* caps);
int32_t loader_step_demo(Package* package, const GlCaps* caps);
void loader_finish_loading_screen(Package* package);
void loader_finish_demo(Package* package);
Demo* loader_loading_screen(Package* package);
Demo* loader_demo(Package* package);
const char* loader_music_file(Package* package);
uint32_t loader_music_start(Package* package);
void loader_close(Package* package, const GlCaps* caps);
int32_t loader_open_xml(Package* package, const char* path, uint8_t use_glsl, uint8_t keep_pixels,
                        uint8_t build_for_renderer);
