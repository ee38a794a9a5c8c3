// The demo record: defaults, the per-second clip index, and release.
#include <gtest/gtest.h>

#include <cstring>

#include "database/demo.h"

namespace {

// Checks demo_create's defaults: fixed strings, a zeroed free_move, and for every one of the
// TIMELINE_TRACKS tracks an empty clip pool sized for Clip, a track end of 0 and a second index
// holding 0 in every cell.
TEST(Demo, CreateGivesDefaults) {
    Demo* d = demo_create();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->music, "no_music");
    EXPECT_STREQ(d->loading_screen, "no_loading_screen");
    EXPECT_STREQ(d->title, "");
    for (float f : d->free_move) EXPECT_EQ(f, 0.0f);
    for (int t = 0; t < TIMELINE_TRACKS; ++t) {
        ASSERT_NE(d->timeline->clips[t], nullptr);
        EXPECT_EQ(d->timeline->clips[t]->count, 0);
        EXPECT_EQ(d->timeline->clips[t]->elem_size, sizeof(Clip));
        EXPECT_EQ(d->timeline->track_end[t], 0u);
        // ASSERT rather than EXPECT, so the first non-zero cell ends the test instead of reporting
        // up to TIMELINE_SECONDS failures per track.
        for (int c = 0; c < TIMELINE_SECONDS; ++c) ASSERT_EQ(d->timeline->second_index[t][c], 0);
    }
    // Pairs each resource pool with the element size it must have been created with, so one loop
    // checks all thirteen; note that models is paired with Mesh.
    struct {
        HandlePool* pool;
        size_t size;
    } pools[] = {{d->scenes, sizeof(Scene)},
                 {d->materials, sizeof(Material)},
                 {d->lights, sizeof(Light)},
                 {d->layers, sizeof(Layer)},
                 {d->procedural_textures, sizeof(ProceduralTexture)},
                 {d->variables, sizeof(Variable)},
                 {d->effect2ds, sizeof(Effect2D)},
                 {d->models, sizeof(Mesh)},
                 {d->bitmaps, sizeof(Bitmap)},
                 {d->genmeshes, sizeof(Genmesh)},
                 {d->vttextures, sizeof(VTTexture)},
                 {d->cubemaps, sizeof(Cubemap)},
                 {d->fonts, sizeof(Font)}};
    for (auto& p : pools) {
        ASSERT_NE(p.pool, nullptr);
        EXPECT_EQ(p.pool->count, 0);
        EXPECT_EQ(p.pool->elem_size, p.size);
    }
    demo_destroy(d);
}

// A timeline with `n` clips on track 0; returns the demo.
Demo* with_clips(int n, int track = 0) {
    // pool8_add hands out slots from 1 upward, so the n clips sit at positions 1..n, which
    // demo_place_clip addresses as clips 0..n-1.
    Demo* d = demo_create();
    for (int i = 0; i < n; ++i) pool8_add(d->timeline->clips[track]);
    return d;
}

std::vector<int> cells_holding(const Timeline* t, int track, uint16_t value) {
    std::vector<int> v;
    for (int c = 0; c < TIMELINE_SECONDS; ++c)
        if (t->second_index[track][c] == value) v.push_back(c);
    return v;
}

std::vector<int> range(int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
}

TEST(Demo, PlaceClipTable) {
    struct Row {
        uint32_t prev_end, start, end;
        std::vector<int> cells;  // cells holding clip 1
    } rows[] = {
        {250, 250, 1000, range(3, 10)},
        {200, 200, 500, range(2, 5)},  // the shared second goes to the later clip
        {0, 130, 180, {}},
        {0, 100, 100, {1}},
        {0, 500, 75000, range(5, 719)},
        {0, 900, 400, {}},
        {0, 4294967200u, 4294967295u, {}},  // ceil of start past 2^32 claims nothing
    };
    // Each cell spans 100 time units as the rows show: a clip claims cells from its start rounded
    // up to its end rounded down, capped at the last cell, so 250..1000 gives cells 3 through 10
    // and 130..180 gives none.
    for (const Row& r : rows) {
        Demo* d = with_clips(2);
        Timeline* t = d->timeline;
        demo_place_clip(0, r.prev_end, 0, 0, t);
        demo_place_clip(r.start, r.end, 1, 0, t);
        // Clip numbers are 0-based while pool positions start at 1, so clip 0 is position 1 and
        // clip 1 is position 2.
        auto* c0 = pool8_item_at<Clip>(1, t->clips[0]);
        auto* c1 = pool8_item_at<Clip>(2, t->clips[0]);
        EXPECT_EQ(c0->end_time, r.prev_end);
        EXPECT_EQ(c1->end_time, r.end);
        EXPECT_EQ(t->track_end[0], std::max(r.prev_end, r.end));
        EXPECT_EQ(cells_holding(t, 0, 1), r.cells) << r.start << ".." << r.end;
        // Placing on track 0 must leave track 1's index untouched.
        for (int c = 0; c < TIMELINE_SECONDS; ++c) ASSERT_EQ(t->second_index[1][c], 0);
        demo_destroy(d);
    }
}

// The 9 preset in cell 3 shows that clip 0 over 0..250 writes only cells 0 to 2, since 250 rounds
// down to cell 2.
TEST(Demo, FirstClipClaimsItsSeconds) {
    Demo* d = with_clips(1, 5);
    Timeline* t = d->timeline;
    t->second_index[5][3] = 9;
    demo_place_clip(0, 250, 0, 5, t);
    EXPECT_EQ(t->second_index[5][0], 0);
    EXPECT_EQ(t->second_index[5][2], 0);
    EXPECT_EQ(t->second_index[5][3], 9);
    EXPECT_EQ(t->track_end[5], 250u);
    EXPECT_EQ(pool8_item_at<Clip>(1, t->clips[5])->end_time, 250u);
    demo_destroy(d);
}

TEST(Demo, PlaceClipRefusesMissingClipAndBadTrack) {
    Demo* d = with_clips(1);
    Timeline* t = d->timeline;
    demo_place_clip(0, 5000, 255, 0, t);  // the number a refused 256th clip gets
    demo_place_clip(0, 5000, 3, 0, t);    // not in the pool
    demo_place_clip(0, 5000, 0, 24, t);   // no such track
    demo_place_clip(0, 5000, 0, 0xFFFFFFFFu, t);
    demo_place_clip(0, 5000, 0, 0, nullptr);
    // After the refused calls no track end has moved and every cell of every track still holds 0.
    for (int tr = 0; tr < TIMELINE_TRACKS; ++tr) {
        EXPECT_EQ(t->track_end[tr], 0u);
        EXPECT_TRUE(cells_holding(t, tr, 0).size() == TIMELINE_SECONDS);
    }
    demo_destroy(d);
}

TEST(Demo, DestroyReleasesSceneObjectPools) {
    // Under the leak checker: every scene's object pool is released, and a
    // scene whose pool was never made is accepted.
    Demo* d = demo_create();
    // The scene at i == 1 keeps the objects pointer of a freshly added element, which the pool
    // hands out zero-filled, so destroy must accept a null object pool.
    for (int i = 0; i < 3; ++i) {
        Scene* s = pool_item<Scene>(pool_add(d->scenes), d->scenes);
        if (i != 1) s->objects = pool8_create(sizeof(SceneObject));
        if (s->objects) pool8_add(s->objects);
    }
    pool_add(d->materials);
    // A material and a clip on track 23 are added so destroy also releases non-empty pools.
    pool8_add(d->timeline->clips[23]);
    demo_destroy(d);
    // demo_destroy must accept a null demo.
    demo_destroy(nullptr);
}

}  // namespace
