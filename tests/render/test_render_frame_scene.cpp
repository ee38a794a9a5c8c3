// The frame renderer with scenes drawn: each cube face and each of the six
// views looks the way its angles say, on both target paths and renderers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "database/loader/loader_internal.h"
#include "frame_fixture.h"
#include "render/gfx.h"
#include "render/mat.h"
#include "render/render.h"
#include "vt_demo_xml.h"
#include "vt_loaded_demo.h"
#include "vt_records.h"
#include "vt_test.h"

namespace {

// Six quads at distance 2 around the origin, one colour per direction:
// +X red, -X green, +Y blue, -Y yellow, +Z magenta, -Z cyan.
const int kColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

// Builds the resources for the six-quad scene: one light, the quad model, then six materials in
// kColours order, so material n colours the quad that sits on direction n-1. The four X and Y
// quads carry a 90-degree turn that the two Z quads lack.
std::string six_quads_resources() {
    std::string r = vx_light(0.5f, 0.5f, 0.5f) + "<Model filename=\"quad\"/>";
    for (const auto& c : kColours) r += vx_material(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
    r += "<Scene name=\"around\">";
    r += vx_object(1, 1, 2, 0, 0, 0, 90, 0);
    r += vx_object(1, 2, -2, 0, 0, 0, 90, 0);
    r += vx_object(1, 3, 0, 2, 0, 90, 0, 0);
    r += vx_object(1, 4, 0, -2, 0, 90, 0, 0);
    r += vx_object(1, 5, 0, 0, 2);
    r += vx_object(1, 6, 0, 0, -2);
    return r + "</Scene>";
}

// The direction (0..5 as in kColours) a view with these angles looks along.
int looked_at(float x, float y, float z) {
    // Rebuilds the global view matrix from identity with the same Z, then X, then Y turn order the
    // renderer is expected to use. The order matters because rotations do not commute.
    std::memcpy(mat_view, mat_identity, sizeof(mat_view));
    mat_rotate_z(z, MAT_VIEW);
    mat_rotate_x(x, MAT_VIEW);
    mat_rotate_y(y, MAT_VIEW);
    // The eye looks along -Z: the world direction is -(row 2 of the view).
    const float d[3] = {-mat_view[2], -mat_view[6], -mat_view[10]};
    // Picks the axis with the largest absolute component; on a tie the lower axis is kept. The
    // index is axis * 2, plus 1 when the component is negative. Example: d = (0, 0, -1) gives axis
    // 2, negative, so 5 (-Z, cyan).
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(d[k]) > std::fabs(d[axis])) axis = k;
    return axis * 2 + (d[axis] > 0 ? 0 : 1);
}

// The six quads loaded with the given timeline.
struct SceneFrame : VtLoadedDemo {
    // open_demo takes the shader flag before the framebuffer flag, hence the swapped order here.
    bool open(const std::string& timeline, uint8_t fbo, uint8_t glsl) {
        return open_demo(vx_demo(six_quads_resources(), timeline), glsl, fbo);
    }
};

// Paired by index with kFaceAngles. The colour each face should show comes from looked_at on its
// angles, not from the target's own axis.
const GLenum kFaceTargets[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                                GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
const float kFaceAngles[6][3] = {{0, 270, 180},  {0, 90, 180},  {270, 180, 180},
                                 {90, 180, 180}, {0, 180, 180}, {180, 180, 0}};
// One angle triple per cell of the 3 x 2 tiling, in row-major cell order.
const float kSixAngles[6][3] = {{0, 0, 180},    {0, 180, 180}, {270, 270, 180},
                                {90, 270, 180}, {0, 270, 180}, {180, 270, 0}};

// Allows up to 2 per channel for rounding in blending and filtering.
bool near(const uint8_t* p, const int* c) {
    return std::abs(p[0] - c[0]) <= 2 && std::abs(p[1] - c[1]) <= 2 && std::abs(p[2] - c[2]) <= 2;
}

}  // namespace

TEST(RenderFrameScene, CubeFacesShowTheirViews) {
    for (int variant = 0; variant < 4; ++variant) {
        // Bit 0 of variant selects the framebuffer-object path and bit 1 the GLSL renderer, so all
        // four combinations run.
        uint8_t fbo = variant & 1, glsl = variant >> 1;
        SCOPED_TRACE(testing::Message() << (fbo ? "framebuffer object" : "copy path") << (glsl ? ", GLSL" : ", fixed"));
        SceneFrame f;
        VxCamera cam;
        ASSERT_TRUE(f.open("<Track1>" + vx_clip(1, 0, 100, 3, 1, 1, cam) + "</Track1>", fbo, glsl));
        Cubemap* k = nullptr;
        vt_test_add(f.load.demo->cubemaps, &k);
        ASSERT_NE(k, nullptr);
        k->width = k->height = 32;
        glGenTextures(1, &k->texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, k->texture);
        for (GLenum t : kFaceTargets) glTexImage2D(t, 0, GL_RGB, 32, 32, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter needs mipmaps, which this texture lacks. Without the linear
        // filter the cube map would be incomplete.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Time 50 falls inside the clip, which spans 0 to 100, so exactly one clip is drawn.
        EXPECT_EQ(render_frame(f.load.demo, 50, 64, 64, &f.vp, &f.caps, f.use_glsl), 1u);
        bool seen[6] = {};
        for (int face = 0; face < 6; ++face) {
            SCOPED_TRACE(face);
            // Samples the centre texel of each face, at byte (16 * 32 + 16) * 3 = 1584.
            std::vector<uint8_t> px = ff_texture_rgb(GL_TEXTURE_CUBE_MAP, kFaceTargets[face], k->texture, 32, 32);
            int dir = looked_at(kFaceAngles[face][0], kFaceAngles[face][1], kFaceAngles[face][2]);
            seen[dir] = true;
            EXPECT_TRUE(near(&px[(16 * 32 + 16) * 3], kColours[dir]))
                << int(px[(16 * 32 + 16) * 3]) << "," << int(px[(16 * 32 + 16) * 3 + 1]) << ","
                << int(px[(16 * 32 + 16) * 3 + 2]);
            // Corners show the clear colour around the quad.
            const int grey[3] = {128, 128, 128};
            EXPECT_TRUE(near(&px[0], grey));
        }
        // Six faces marking all six directions means each face shows a different direction.
        for (bool s : seen) EXPECT_TRUE(s);
    }
}

// Only the framebuffer-object path is run, once with each renderer.
TEST(RenderFrameScene, SixViewsTileTheBitmap) {
    for (int variant = 0; variant < 2; ++variant) {
        uint8_t glsl = static_cast<uint8_t>(variant);
        SCOPED_TRACE(glsl ? "GLSL" : "fixed");
        SceneFrame f;
        VxCamera cam;
        ASSERT_TRUE(f.open("<Track1>" + vx_clip(1, 0, 100, 5, 1, 1, cam) + "</Track1>", 1, glsl));
        Bitmap* b = vt_test_add_target(f.load.demo->bitmaps, 512, 256);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(render_frame(f.load.demo, 50, 64, 64, &f.vp, &f.caps, f.use_glsl), 1u);
        // The 512 x 256 target holds three 128-pixel columns by two rows. For example, view 4 is
        // column 1, row 1, with its centre at (192, 192).
        std::vector<uint8_t> px = ff_texture_rgb(GL_TEXTURE_2D, GL_TEXTURE_2D, b->texture, 512, 256);
        // Indexes row-major RGB in size_t.
        auto at = [&px](int x, int y) { return &px[(static_cast<size_t>(y) * 512 + x) * 3]; };
        for (int view = 0; view < 6; ++view) {
            SCOPED_TRACE(view);
            int col = view % 3, row = view / 3;
            int dir = looked_at(kSixAngles[view][0], kSixAngles[view][1], kSixAngles[view][2]);
            const uint8_t* c = at(col * 128 + 64, row * 128 + 64);
            EXPECT_TRUE(near(c, kColours[dir])) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
        }
        // Right of the 3 x 128 cells only the clear colour.
        const int grey[3] = {128, 128, 128};
        // x = 448 lies in 384..511, past the third column, checked in both rows.
        EXPECT_TRUE(near(at(448, 64), grey));
        EXPECT_TRUE(near(at(448, 192), grey));
    }
}
