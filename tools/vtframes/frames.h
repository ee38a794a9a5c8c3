// What both frame tools share: their common options, and loading a package
// completely and writing chosen frames of it to PNG files on the current GL
// context.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/video/vtvideo.h"

struct FramesOptions {
    const char* package;
    const char* prefix;
    std::vector<uint32_t> times;
    int width, height;  // default 640 x 360
    float aspect;       // below 0.001: width / height
    bool loading;       // draw the loading screen, its time being the progress
    bool warm_up;       // the player's warm-up frame before the first (--nowarmup: none)
};

// Reads the command line: PACKAGE OUT_PREFIX TIME... with --size WxH,
// --aspect A, --loading and --nowarmup; any other option goes to extra, which returns
// how many arguments from argv[i] on it took (0: not its option). False on
// a malformed command line.
typedef int (*FramesExtraOption)(int argc, char** argv, int i, void* context);
bool frames_parse(int argc, char** argv, FramesOptions* o, FramesExtraOption extra, void* context);

// Opens and loads the package on the current context as the player does
// (main_load_package, without loading frames), then for each time
// draws the frame, writes PREFIX_TIME.png and prints "wrote FILE"; swap (if
// any) is called after each frame. 0 when every frame was written.
int frames_render(const char* tool, const FramesOptions* o, const GlCaps* caps, uint8_t use_glsl,
                  void (*swap)(void* context), void* context);
