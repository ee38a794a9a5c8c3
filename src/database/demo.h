// One loaded demo: names and switches, the 24-track timeline and thirteen
// pools of description records.
#pragma once
#include <cstdint>
#include "database/pool.h"
#include "database/records.h"

enum { TIMELINE_TRACKS = 24, TIMELINE_SECONDS = 720 };

struct Timeline {
    uint16_t second_index[TIMELINE_TRACKS][TIMELINE_SECONDS];
    uint32_t track_end[TIMELINE_TRACKS];
    HandlePool8* clips[TIMELINE_TRACKS];
};

struct Budget;

struct Demo {
    char music[32];
    uint32_t music_start;
    char loading_screen[32];
    char title[64];
    uint8_t enable_texture_combiners;
    float free_move[5];
    Timeline* timeline;
    HandlePool* scenes;
    HandlePool* materials;
    HandlePool* lights;
    HandlePool* layers;
    HandlePool* procedural_textures;
    HandlePool* variables;
    HandlePool* effect2ds;
    HandlePool* models;
    HandlePool* bitmaps;
    HandlePool* genmeshes;
    HandlePool* vttextures;
    HandlePool* cubemaps;
    HandlePool* fonts;
    Budget* budget;  // what the demo may hold, render targets too; none: no limit
};

Demo* demo_create();
void demo_destroy(Demo* demo);
void demo_place_clip(uint32_t start, uint32_t end, uint32_t clip_number, uint32_t track, Timeline* timeline);
