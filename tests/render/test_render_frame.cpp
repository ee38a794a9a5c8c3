// The frame renderer's clip search and the end of the timeline, without GL.
#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "render/render.h"
#include "render/render_frame.h"

namespace {

struct ClipCase {
    uint32_t track;
    uint32_t time;
    int clip;  // position of the active clip on the track, 0 = none
    uint32_t clip_time;
};

int position_of(const Demo* demo, uint32_t track, const Clip* clip) {
    const HandlePool8* clips = demo->timeline->clips[track];
    for (uint32_t p = 1; p <= clips->count; ++p)
        if (pool8_item_at<Clip>(p, clips) == clip) return static_cast<int>(p);
    return -1;
}

}  // namespace

TEST(RenderFrameClip, ActiveClipTable) {
    FrameDemo d;
    // Track 0: ends at 500 with a successor, then the last clip.
    d.add_clip(0, 0, 500, 1);
    d.add_clip(0, 0, 300, 1);
    // Track 1: ends at 550 with a successor.
    d.add_clip(1, 0, 550, 1);
    d.add_clip(1, 0, 100, 1);
    // Track 2: a gap of 50 before the second clip, which starts at a second.
    d.add_clip(2, 0, 100, 1);
    d.add_clip(2, 50, 100, 1)->offset = 1000;
    // Track 3: past the indexed 720 seconds.
    d.add_clip(3, 0, 72500, 1);
    d.add_clip(3, 0, 1000, 1);
    // Track 4: a gap before the first clip.
    d.add_clip(4, 30, 70, 1)->offset = 5;

    const ClipCase cases[] = {
        {0, 0, 1, 0},      {0, 499, 1, 499},    {0, 500, 2, 0},       {0, 799, 2, 299},     {0, 800, 2, 300},
        {0, 801, 0, 0},    {1, 549, 1, 549},    {1, 550, 1, 550},     {1, 551, 2, 1},       {1, 650, 2, 100},
        {1, 651, 0, 0},    {2, 99, 1, 99},      {2, 100, 0, 0},       {2, 149, 0, 0},       {2, 150, 2, 1000},
        {2, 250, 2, 1100}, {2, 251, 0, 0},      {3, 71999, 1, 71999}, {3, 72400, 1, 72400}, {3, 72500, 1, 72500},
        {3, 72501, 2, 1},  {3, 73500, 2, 1000}, {3, 73501, 0, 0},     {3, 200000, 0, 0},    {4, 0, 0, 0},
        {4, 29, 0, 0},     {4, 30, 1, 5},       {4, 100, 1, 75},      {4, 101, 0, 0},       {5, 0, 0, 0},
        {23, 100, 0, 0},
    };
    for (const ClipCase& c : cases) {
        uint32_t clip_time = 0xDEAD;
        const Clip* clip = render_active_clip(d.demo->timeline, c.track, c.time, &clip_time);
        int position = clip ? position_of(d.demo, c.track, clip) : 0;
        EXPECT_EQ(position, c.clip) << "track " << c.track << " time " << c.time;
        if (clip && position == c.clip) {
            EXPECT_EQ(clip_time, c.clip_time) << "track " << c.track << " time " << c.time;
        }
    }
    EXPECT_EQ(render_active_clip(d.demo->timeline, 24, 0, nullptr), nullptr);
    EXPECT_EQ(render_active_clip(nullptr, 0, 0, nullptr), nullptr);
}

// Past second 720 the search starts at the first clip and walks forward.
TEST(RenderFrameClip, WalkPastIndexFromFirstClip) {
    FrameDemo d;
    for (int i = 0; i < 200; ++i) d.add_clip(0, 0, 500, 1);  // ends at 100000
    uint32_t clip_time = 0;
    const Clip* clip = render_active_clip(d.demo->timeline, 0, 99999, &clip_time);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(position_of(d.demo, 0, clip), 200);
    EXPECT_EQ(clip_time, 499u);
    EXPECT_EQ(render_active_clip(d.demo->timeline, 0, 100001, &clip_time), nullptr);
}

// A full track: the walk stops at position 255 and never wraps to 0.
TEST(RenderFrameClip, FullTrackEndsAfterLastClip) {
    FrameDemo d;
    for (int i = 0; i < 255; ++i) d.add_clip(0, 0, 100, 1);
    uint32_t clip_time = 0;
    const Clip* last = render_active_clip(d.demo->timeline, 0, 25500, &clip_time);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(position_of(d.demo, 0, last), 255);
    EXPECT_EQ(clip_time, 100u);
    EXPECT_EQ(render_active_clip(d.demo->timeline, 0, 25501, &clip_time), nullptr);
}

// An empty first track ends the demo at once without touching GL or the
// frame state (no context exists in this test).
TEST(RenderFrameClip, EmptyFirstTrackEndsAtOnce) {
    FrameDemo d;
    uint16_t scene = d.add_scene();
    d.add_clip(1, 0, 1000, scene);
    render_state.flags = 0xF0 | RENDER_IN_BITMAP;
    render_state.current_bitmap = 77;
    render_state.width = 11;
    GlCaps caps = {};
    caps.fbo = 1;
    ViewportRect vp = {0, 0, 64, 64};
    EXPECT_EQ(render_frame(d.demo, 0, 64, 64, &vp, &caps, 0), 0u);
    EXPECT_EQ(render_frame(d.demo, 500, 64, 64, &vp, &caps, 1), 0u);
    EXPECT_EQ(render_state.flags, 0xF0 | RENDER_IN_BITMAP);
    EXPECT_EQ(render_state.current_bitmap, 77u);
    EXPECT_EQ(render_state.width, 11u);
    EXPECT_EQ(render_frame(nullptr, 0, 64, 64, &vp, &caps, 0), 0u);
}
