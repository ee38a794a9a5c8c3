// The demo record: creation with its thirteen pools and timeline, the
// per-second clip index, and release.
#include "database/demo.h"

#include <cstdlib>
#include <cstring>

// Returns null on any failure. calloc zeroes the record, so a pool that was never made is null,
// and the names and switches start empty.
Demo* demo_create() {
    Demo* demo = static_cast<Demo*>(std::calloc(1, sizeof(Demo)));
    if (!demo) return nullptr;
    demo->timeline = static_cast<Timeline*>(std::calloc(1, sizeof(Timeline)));
    if (!demo->timeline) {
        std::free(demo);
        return nullptr;
    }
    // Every track pool is attempted even after one fails, and ok records any failure; the whole
    // record is released together below.
    bool ok = true;
    for (int t = 0; t < TIMELINE_TRACKS; ++t) {
        demo->timeline->clips[t] = pool8_create(sizeof(Clip));
        ok = ok && demo->timeline->clips[t];
    }
    // Both defaults fit the 32-byte name fields, terminator included.
    strcpy(demo->music, "no_music");
    strcpy(demo->loading_screen, "no_loading_screen");

    demo->scenes = pool_create(sizeof(Scene));
    demo->materials = pool_create(sizeof(Material));
    demo->lights = pool_create(sizeof(Light));
    demo->procedural_textures = pool_create(sizeof(ProceduralTexture));
    demo->layers = pool_create(sizeof(Layer));
    demo->variables = pool_create(sizeof(Variable));
    demo->effect2ds = pool_create(sizeof(Effect2D));
    demo->models = pool_create(sizeof(Mesh));
    demo->bitmaps = pool_create(sizeof(Bitmap));
    demo->genmeshes = pool_create(sizeof(Genmesh));
    demo->vttextures = pool_create(sizeof(VTTexture));
    demo->cubemaps = pool_create(sizeof(Cubemap));
    demo->fonts = pool_create(sizeof(Font));
    HandlePool* pools[] = {demo->scenes,  demo->materials, demo->lights,     demo->procedural_textures,
                           demo->layers,  demo->variables, demo->effect2ds,  demo->models,
                           demo->bitmaps, demo->genmeshes, demo->vttextures, demo->cubemaps,
                           demo->fonts};
    for (HandlePool* p : pools) ok = ok && p;
    if (!ok) {
        // A record with a missing pool is no use to anyone.
        demo_destroy(demo);
        return nullptr;
    }
    return demo;
}

// Takes a null demo, or a record left partly built by demo_create.
void demo_destroy(Demo* demo) {
    if (!demo) return;
    if (demo->timeline) {
        for (int t = 0; t < TIMELINE_TRACKS; ++t) pool8_destroy(demo->timeline->clips[t]);
        std::free(demo->timeline);
    }
    if (demo->scenes) {
        // Scene handles run from 1 through count. Each scene's object pool lives inside its
        // record, so it is freed before the scene pool goes; a null slot is skipped.
        for (uint32_t p = 1; p <= demo->scenes->count; ++p) {
            Scene* scene = pool_item_at<Scene>(p, demo->scenes);
            if (scene) pool8_destroy(scene->objects);
        }
    }
    pool_destroy(demo->scenes);
    pool_destroy(demo->materials);
    pool_destroy(demo->lights);
    pool_destroy(demo->layers);
    pool_destroy(demo->procedural_textures);
    pool_destroy(demo->variables);
    pool_destroy(demo->effect2ds);
    pool_destroy(demo->models);
    pool_destroy(demo->bitmaps);
    pool_destroy(demo->genmeshes);
    pool_destroy(demo->vttextures);
    pool_destroy(demo->cubemaps);
    pool_destroy(demo->fonts);
    std::free(demo);
}

void demo_place_clip(uint32_t start, uint32_t end, uint32_t clip_number, uint32_t track, Timeline* timeline) {
    // Only a clip already in a real track is placed: a refused 256th clip
    // (number 255) or a track out of range changes nothing.
    if (!timeline || track >= TIMELINE_TRACKS || clip_number >= POOL8_CAPACITY) return;
    HandlePool8* clips = timeline->clips[track];
    // Clip handles are the clip number plus one; an empty slot means the clip was never added.
    if (pool8_slot_at(clip_number + 1, clips) == 0) return;

    // A track's end only ever grows, so placing a clip that ends sooner never shortens the track.
    if (timeline->track_end[track] < end) timeline->track_end[track] = end;
    Clip* clip = pool8_item_at<Clip>(clip_number + 1, clips);
    if (clip) clip->end_time = end;

    // The first index cell is the first whole second at or after start, rounding up (the widening
    // keeps start + 99 from overflowing). For start 250 and end 499: first = 3 and last = 4, so
    // cells 3 and 4 get the clip.
    uint64_t first = (static_cast<uint64_t>(start) + 99) / 100;
    uint64_t last = end / 100;
    // Seconds past the index are clamped to its last cell. When first exceeds last, no cell is
    // written.
    if (last >= TIMELINE_SECONDS) last = TIMELINE_SECONDS - 1;
    // A later placement overwrites the cells it shares with an earlier one.
    for (uint64_t cell = first; cell <= last; ++cell)
        timeline->second_index[track][cell] = static_cast<uint16_t>(clip_number);
}
