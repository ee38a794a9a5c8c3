// The Effect2D refresh on a GL context: parameters from Variables, the plain
// and the pixel-buffer upload read back from the texture, the fallback when
// a buffer cannot be mapped, and the material path's once-per-time rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "content/effect2d.h"
#include "database/pool.h"
#include "database/cosine.h"
#include "render/material.h"
#include "database/variable.h"
#include "vtgl.h"
#include "vt_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// glMapBuffer calls counted through GLEW's entry point.
PFNGLMAPBUFFERPROC real_map = nullptr;
// Counts every call made through the hook, whether it reaches the real entry point or fails; each
// test sets it back to zero just before the update it measures, so calls made while setting up are
// not counted.
int map_calls = 0;
// Forwards to the entry point saved in SetUp, so a mapped buffer still works and the upload can be
// checked by reading the texture back while the call is counted.
void* GLAPIENTRY counting_map(GLenum target, GLenum access) {
    ++map_calls;
    return real_map(target, access);
}
// Returns nullptr without calling GL, so the update sees a buffer it cannot map;
// UnmappableBufferFallsBackToClientMemory installs it for a single update only.
void* GLAPIENTRY failing_map(GLenum, GLenum) {
    ++map_calls;
    return nullptr;
}

class Effect2dUpdate : public testing::Test {
protected:
    void SetUp() override {
        // ASSERT_TRUE ends SetUp at once if a 16x16 context cannot be opened, so nothing below it
        // runs.
        ASSERT_TRUE(vt_test_gl_open(&gl_, 16, 16));
        cosine_build_table();
        effect2ds_ = pool_create(sizeof(Effect2D));
        variables_ = pool_create(sizeof(Variable));
        // The real pointer must be saved before the hook is installed; in the other order real_map
        // would hold counting_map, which would then call itself.
        real_map = __glewMapBuffer;
        __glewMapBuffer = counting_map;
        map_calls = 0;
    }
    void TearDown() override {
        // The real entry point is put back first, so later tests in the same process do not go
        // through this fixture's hook.
        __glewMapBuffer = real_map;
        // Pool slots run from 1 to count, as pool_item_at indexes them; each effect's state is
        // freed with the same type, size and depth it was created with, and the buffer only where
        // one was generated.
        for (uint32_t p = 1; effect2ds_ && p <= effect2ds_->count; ++p) {
            Effect2D* e = pool_item_at<Effect2D>(p, effect2ds_);
            effect2d_free_state(e->type, e->width, e->height, e->bpp, &e->state_cell);
            glDeleteTextures(1, &e->texture);
            if (e->pbo) glDeleteBuffers(1, &e->pbo);
        }
        pool_destroy(effect2ds_);
        pool_destroy(variables_);
        vt_test_gl_close(&gl_);
    }

    // A Variable of one segment: value = t * slope + offset up to `length`,
    // then `after` (a constant second segment).
    uint16_t variable(float offset, float slope = 0.0f, uint32_t length = 0xFFFFFFFFu, float after = 0.0f) {
        uint16_t slot = pool_add(variables_);
        Variable* v = pool_item<Variable>(slot, variables_);
        std::memset(v, 0, sizeof *v);
        // Segment 0 gives slope * t + offset for `length` ticks, then segment 1 holds `after` for
        // 100 ticks; with the default length the tests never reach the second one. Example: offset
        // -4, slope 0.25 at t = 100 gives -4 + 25 = 21.
        v->segment_count = 2;
        v->segment_type[0] = VAR_LINEAR;
        v->segment_length[0] = length;
        v->segment_params[0][0] = slope;
        v->segment_params[0][1] = offset;
        v->segment_type[1] = VAR_CONSTANT;
        v->segment_length[1] = 100;
        v->segment_params[1][0] = after;
        // Starts at -1, a time no test passes.
        v->cache_time = -1;
        return slot;
    }

    uint16_t effect(uint8_t type, uint16_t side, uint8_t bpp, std::vector<uint16_t> params, bool pbo) {
        // Params hold Variable slots, and only the first 32 are copied; last_time 0xFFFF is a
        // value none of the tests' times equals, so the first update at any of them counts as a
        // new time.
        uint16_t slot = pool_add(effect2ds_);
        Effect2D* e = pool_item<Effect2D>(slot, effect2ds_);
        std::memset(e, 0, sizeof *e);
        e->type = type;
        e->width = e->height = side;
        e->bpp = bpp;
        for (size_t i = 0; i < params.size() && i < 32; ++i) e->params[i] = params[i];
        e->last_time = 0xFFFF;
        effect2d_create_state(type, side, side, bpp, &e->state_cell);
        glGenTextures(1, &e->texture);
        glBindTexture(GL_TEXTURE_2D, e->texture);
        GLenum format = bpp == 24 ? GL_RGB : GL_LUMINANCE;
        // 0x77 is neither a generated image nor zero, so a read-back equal to `expected` proves an
        // upload happened, even for types whose expected image is all zero.
        Bytes fill(size(e), 0x77);  // neither a generated image nor zero
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), side, side, 0, format, GL_UNSIGNED_BYTE,
                     fill.data());
        // The buffer is only named here, never sized or bound, so the update has to set it up
        // itself; the texture is unbound afterwards so expect_clean_state can see that the update
        // binds it.
        if (pbo) glGenBuffers(1, &e->pbo);
        glBindTexture(GL_TEXTURE_2D, 0);
        return slot;
    }

    Effect2D* get(uint16_t slot) { return pool_item<Effect2D>(slot, effect2ds_); }
    // Bytes of the image, e.g. 64 x 64 at 24 bpp gives 64 * 64 * 24 / 8 = 12288.
    static size_t size(const Effect2D* e) { return static_cast<size_t>(e->width) * e->height * e->bpp / 8; }

    Bytes read_back(const Effect2D* e) {
        Bytes out(size(e), 0);
        glBindTexture(GL_TEXTURE_2D, e->texture);
        // Pack alignment 1 keeps rows tightly packed so the image fits the size() bytes; it is set
        // back to 4, the GL default. The texture stays bound after the read.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, e->bpp == 24 ? GL_RGB : GL_LUMINANCE, GL_UNSIGNED_BYTE, out.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return out;
    }

    // The image the generator gives for these values (no state needed).
    static Bytes expected(uint8_t type, uint16_t side, uint8_t bpp, std::vector<float> p) {
        // The output starts zeroed, so any byte the generator does not write stays 0; the check on
        // cleared images in UploadsTheNewImageWithAndWithoutBuffer relies on this.
        float values[32] = {};
        for (size_t i = 0; i < p.size(); ++i) values[i] = p[i];
        Bytes out(static_cast<size_t>(side) * side * bpp / 8, 0);
        effect2d_generate(type, side, side, bpp, values, nullptr, out.data());
        return out;
    }

    void expect_clean_state(const Effect2D* e) {
        // After an update the effect's texture must still be bound, no unpack buffer may be bound
        // (otherwise a later pixel upload would treat its pointer as an offset into that buffer),
        // and no GL error may be pending.
        GLint bound = -1, unpack = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
        EXPECT_EQ(static_cast<GLuint>(bound), e->texture) << "the texture is left bound";
        EXPECT_EQ(unpack, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    VtGl gl_{};
    HandlePool* effect2ds_ = nullptr;
    HandlePool* variables_ = nullptr;
};

}  // namespace

TEST_F(Effect2dUpdate, UploadsTheNewImageWithAndWithoutBuffer) {
    struct {
        uint8_t type, bpp;
        uint16_t side;
    } cases[] = {
        {EFFECT2D_RAMPS, 24, 64},         {EFFECT2D_RAMPS, 8, 64},        {EFFECT2D_PLASMA, 24, 128},
        {EFFECT2D_PLASMA, 8, 64},         {EFFECT2D_SWIRL, 24, 64},       {EFFECT2D_SWIRL, 8, 128},
        {EFFECT2D_INTERFERENCE, 24, 256}, {EFFECT2D_INTERFERENCE, 8, 64}, {9, 24, 64},
    };
    uint16_t p0 = variable(-4.0f, 0.25f);  // 21.0 at time 100
    uint16_t p1 = variable(3.5f);
    // Each case runs once without a buffer and once with one; map_calls must equal use_pbo, so the
    // buffer path maps exactly once and the plain path never does. Type 9 lies past the named
    // types.
    for (const auto& k : cases) {
        for (uint8_t use_pbo : {0, 1}) {
            uint16_t slot = effect(k.type, k.side, k.bpp, {p0, p1}, use_pbo == 1);
            map_calls = 0;
            effect2d_update(slot, effect2ds_, variables_, 100, use_pbo);
            const Effect2D* e = get(slot);
            expect_clean_state(e);
            EXPECT_EQ(map_calls, use_pbo) << "type " << int(k.type);
            // For every type but ramps the expected image is built from p0 alone, so their output
            // must not depend on p1 being 3.5.
            std::vector<float> values = {21.0f};
            if (k.type == EFFECT2D_RAMPS) values.push_back(3.5f);
            Bytes want = expected(k.type, k.side, k.bpp, values);
            EXPECT_EQ(read_back(e), want) << "type " << int(k.type) << " bpp " << int(k.bpp) << " pbo " << int(use_pbo);
            // For type 9 and 8-bit interference the generator writes nothing and the expected
            // image is all zero; since the texture was filled with 0x77, a match still proves an
            // upload.
            if (k.type > EFFECT2D_INTERFERENCE || (k.type == EFFECT2D_INTERFERENCE && k.bpp == 8)) {
                EXPECT_EQ(want, Bytes(want.size(), 0)) << "nothing written uploads a cleared image";
            }
        }
    }
}

TEST_F(Effect2dUpdate, EvaluatesOnlyTheTypesParameters) {
    // Ramps evaluates p0 and p1: a zero slot and a slot naming no Variable
    // read 0.0; the third slot is not evaluated per frame.
    uint16_t five = variable(5.0f), seven = variable(7.0f), forty = variable(40.0f);
    struct {
        uint8_t bpp;
        std::vector<uint16_t> params;
        std::vector<float> values;
    } cases[] = {
        {24, {five, seven, forty}, {5, 7}},   {24, {0, seven}, {0, 7}},      {24, {five, 999}, {5, 0}},
        {8, {five, seven, forty}, {5, 0, 0}}, {8, {0, 0, forty}, {0, 0, 0}},
    };
    for (const auto& k : cases) {
        for (uint8_t use_pbo : {0, 1}) {
            uint16_t slot = effect(EFFECT2D_RAMPS, 64, k.bpp, k.params, use_pbo == 1);
            effect2d_update(slot, effect2ds_, variables_, 10, use_pbo);
            EXPECT_EQ(read_back(get(slot)), expected(EFFECT2D_RAMPS, 64, k.bpp, k.values))
                << "bpp " << int(k.bpp) << " pbo " << int(use_pbo);
        }
    }
}

TEST_F(Effect2dUpdate, TimeGoesThroughSinglePrecision) {
    // 16777217 becomes 16777216, which still lies in the first segment.
    uint16_t p0 = variable(1.0f, 0.0f, 16777216u, 9.0f);
    uint16_t slot = effect(EFFECT2D_RAMPS, 64, 24, {p0}, false);
    effect2d_update(slot, effect2ds_, variables_, 16777217u, 0);
    EXPECT_EQ(read_back(get(slot)), expected(EFFECT2D_RAMPS, 64, 24, {1.0f}));
    effect2d_update(slot, effect2ds_, variables_, 16777220u, 0);
    EXPECT_EQ(read_back(get(slot)), expected(EFFECT2D_RAMPS, 64, 24, {9.0f}));
}

TEST_F(Effect2dUpdate, SpreadAdvancesOnlyWhenCalledAtANewStep) {
    for (uint8_t use_pbo : {0, 1}) {
        uint16_t p0 = variable(0.0f, 0.01f);  // p0 = time / 100
        uint16_t slot = effect(EFFECT2D_SPREAD, 256, 24, {p0}, use_pbo == 1);
        Effect2D* e = get(slot);
        // The state's pixels are as large as the image, and they are what gets uploaded; the test
        // reads them directly to compare them with the texture.
        auto* st = static_cast<Effect2DSpreadState*>(e->state_cell);
        ASSERT_NE(st, nullptr);
        auto pixels = [&] { return Bytes(st->pixels, st->pixels + size(e)); };
        const Bytes start = pixels();

        effect2d_update(slot, effect2ds_, variables_, 50, use_pbo);  // p0 0.5: unchanged
        expect_clean_state(e);
        // The texture was 0x77 and now equals the untouched starting pixels, so the first update
        // uploads the state even when no pass runs.
        EXPECT_EQ(read_back(e), start);
        EXPECT_EQ(st->step, 0.0f);

        effect2d_update(slot, effect2ds_, variables_, 150, use_pbo);  // p0 1.5: one pass
        const Bytes once = pixels();
        EXPECT_NE(once, start);
        EXPECT_EQ(st->step, 1.0f);
        EXPECT_EQ(read_back(e), once);

        effect2d_update(slot, effect2ds_, variables_, 190, use_pbo);  // p0 1.9: unchanged
        EXPECT_EQ(pixels(), once);
        EXPECT_EQ(read_back(e), once);

        // Going from step 1 to step 7 runs a single pass, not six, yet step takes the new value 7.
        effect2d_update(slot, effect2ds_, variables_, 700, use_pbo);  // p0 7: one more pass
        EXPECT_EQ(st->step, 7.0f);
        EXPECT_NE(pixels(), once);
        EXPECT_EQ(read_back(e), pixels());

        // Going back in time makes a new step, not the old image.
        effect2d_update(slot, effect2ds_, variables_, 150, use_pbo);
        // step follows p0 downward as well, and the pass is applied to the current pixels, so the
        // image differs from the one first seen at 1.5.
        EXPECT_EQ(st->step, 1.0f);
        EXPECT_NE(pixels(), once);
        EXPECT_EQ(read_back(e), pixels());
        expect_clean_state(e);
    }
}

TEST_F(Effect2dUpdate, UnmappableBufferFallsBackToClientMemory) {
    uint16_t p0 = variable(33.0f), p1 = variable(1.0f);
    for (uint8_t bpp : {24, 8}) {
        uint16_t slot = effect(EFFECT2D_RAMPS, 64, bpp, {p0, p1}, true);
        // The failing hook is in place for this one update only; the update must still upload the
        // image from client memory and leave no unpack buffer bound.
        __glewMapBuffer = failing_map;
        map_calls = 0;
        effect2d_update(slot, effect2ds_, variables_, 5, 1);
        __glewMapBuffer = counting_map;
        EXPECT_EQ(map_calls, 1);
        const Effect2D* e = get(slot);
        // 8-bit ramps do not use p1, so its expected value is 0 there.
        std::vector<float> values = {33.0f, bpp == 24 ? 1.0f : 0.0f};
        EXPECT_EQ(read_back(e), expected(EFFECT2D_RAMPS, 64, bpp, values)) << int(bpp);
        GLint unpack = -1;
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
        EXPECT_EQ(unpack, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(Effect2dUpdate, EmptySlotsDoNothing) {
    uint16_t slot = effect(EFFECT2D_RAMPS, 64, 24, {variable(12.0f)}, true);
    const Bytes before = read_back(get(slot));
    // read_back left the texture bound; it is unbound so the check below shows that none of the
    // calls that follow binds anything.
    glBindTexture(GL_TEXTURE_2D, 0);
    map_calls = 0;
    // Empty, out-of-range and maximal slots, and a null effect pool, must each do nothing: no map,
    // no bind and no change to the texture.
    for (uint32_t s : {0u, 2u, 77u, 65535u, 0xFFFFFFFFu}) effect2d_update(s, effect2ds_, variables_, 10, 1);
    effect2d_update(slot, nullptr, variables_, 10, 1);
    EXPECT_EQ(map_calls, 0);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(read_back(get(slot)), before);
    // Without a Variable pool every parameter reads 0.0.
    effect2d_update(slot, effect2ds_, nullptr, 10, 0);
    // The expected values default to zero past the first, so p1 is 0.0 as well.
    EXPECT_EQ(read_back(get(slot)), expected(EFFECT2D_RAMPS, 64, 24, {0.0f}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Effect2dUpdate, TwoMaterialsInOneFrameRegenerateOnce) {
    uint16_t slot = effect(EFFECT2D_PLASMA, 64, 24, {variable(0.0f, 0.5f)}, true);
    HandlePool* vttextures = pool_create(sizeof(VTTexture));
    uint16_t vt = pool_add(vttextures);
    VTTexture* t = pool_item<VTTexture>(vt, vttextures);
    t->type = VTTEX_EFFECT2D;
    t->id = slot;
    Material a{}, b{};
    a.texture1 = vt;
    b.texture2 = vt;
    b.texture1 = vt;
    ResolvedTextures out{};
    Demo demo = {};
    demo.variables = variables_;
    demo.effect2ds = effect2ds_;
    demo.vttextures = vttextures;
    map_calls = 0;
    // Material a uses the texture once and b uses it twice, in five frames of two distinct times,
    // yet only two regenerations (and so two maps) may happen. At 301 the parameter is 0.5 * 301 =
    // 150.5.
    for (uint32_t time : {300u, 300u, 301u, 301u, 301u}) {
        material_resolve_textures(&a, &demo, time, 1, &out);
        EXPECT_EQ(out.name[0], get(slot)->texture);
        material_resolve_textures(&b, &demo, time, 1, &out);
    }
    EXPECT_EQ(map_calls, 2);
    EXPECT_EQ(get(slot)->last_time, 301u);
    EXPECT_EQ(read_back(get(slot)), expected(EFFECT2D_PLASMA, 64, 24, {150.5f}));
    pool_destroy(vttextures);
}
