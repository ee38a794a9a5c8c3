// The settings window's artwork, compiled in as encoded PNG and JPEG files.
#pragma once
#include <cstdint>

struct LauncherImage {
    const uint8_t* data;
    uint32_t size;
};

struct LauncherArt {
    LauncherImage background;        // JPEG, 460 x 384, RGB
    LauncherImage shade;             // PNG, 460 x 384, grey
    LauncherImage labels;            // PNG, 460 x 384, grey
    LauncherImage resolution_frame;  // PNG, 161 x 29, grey
    LauncherImage aspect_frame;      // PNG, 81 x 28, grey
    LauncherImage renderer_frame;    // PNG, 230 x 29, grey
    LauncherImage tick;              // PNG, 15 x 15, grey
    LauncherImage highlight;         // PNG, 245 x 60, grey
};

extern const LauncherArt launcher_art;
