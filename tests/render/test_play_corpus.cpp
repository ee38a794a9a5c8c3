// The play fuzzer's seeds of the faults it found, replayed: each is found,
// loaded, finished and drawn on each renderer setup without leaving a GL
// error (the sanitizer build reports any memory fault, the checking builds
// stop on a GL error inside the renderer), and its release deletes every GL
// object it made. make test-fuzz replays them all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/gfx.h"
#include "vt_play_input.h"
#include "vt_test.h"

namespace {

// GL objects alive with names from 1 to a fresh name past the last one made.
std::string live_gl_objects() {
    std::string live;
    auto scan = [&](const char* kind, GLboolean (*is)(GLuint), void (*gen)(GLsizei, GLuint*),
                    void (*del)(GLsizei, const GLuint*)) {
        GLuint fresh = 0;
        gen(1, &fresh);
        del(1, &fresh);
        for (GLuint n = 1; n < fresh; ++n)
            if (is(n)) live += std::string(kind) + " " + std::to_string(n) + " ";
    };
    scan("texture", glIsTexture, glGenTextures, glDeleteTextures);
    scan("buffer", glIsBuffer, glGenBuffers, glDeleteBuffers);
    scan("framebuffer", glIsFramebuffer, glGenFramebuffers, glDeleteFramebuffers);
    scan("renderbuffer", glIsRenderbuffer, glGenRenderbuffers, glDeleteRenderbuffers);
    // A program still current stays until it is not; shaders go with it.
    glUseProgram(0);
    for (GLuint n = 1; n < 4096; ++n) {
        if (glIsProgram(n)) live += "program " + std::to_string(n) + " ";
        if (glIsShader(n)) live += "shader " + std::to_string(n) + " ";
    }
    return live;
}

// A unit without a defined coordinate source after a smaller mesh; render
// targets that loaded without an image; a line width GL refuses; a texture
// unit whose program has no coordinate input (the linker dropped it); a
// package that compiles no program after one whose program was current when
// it went (the warm-up put back a program already deleted). In this order,
// in one process, as the fuzzer ran them.
const char* const kSeeds[] = {"cgenmode_undefined", "target_1_missing",
                              "target_3_missing",   "target_5_missing",
                              "material_1",         "material_glsl_no_texcoord_input",
                              "font_text",          "no_program_after_font_text"};

struct PlayCorpus : ::testing::Test {
    VtGl gl;
    std::string dir;
    GlCaps full = {};
    GLint shared_fbo = 0;
    void SetUp() override {
        ASSERT_TRUE(vt_test_gl_open(&gl, 96, 64));
        fbo_create();
        // The shared framebuffer object, bound once, is there from the start.
        fbo_attach(0, 0, GL_TEXTURE_2D);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &shared_fbo);
        fbo_unbind();
        dir = vt_test_tmpdir();
        ASSERT_FALSE(dir.empty());
        full = vt_test_full_caps();
    }
    void TearDown() override { vt_test_gl_close(&gl); }
    VtPlayResult play(const char* name) {
        std::vector<uint8_t> bytes = vt_test_read_file(vt_test_source("tests/fuzz/corpus/play/") + name);
        EXPECT_FALSE(bytes.empty()) << name;
        return vt_play_input(dir.c_str(), bytes.data(), bytes.size(), &full, 96, 64);
    }
};

TEST_F(PlayCorpus, FaultSeedsPlayWithoutGlError) {
    const std::string before = live_gl_objects();
    for (const char* name : kSeeds) {
        SCOPED_TRACE(name);
        VtPlayResult r = play(name);
        EXPECT_EQ(r.gl_error, 0u) << "after " << (r.where ? r.where : "");
        EXPECT_EQ(r.bound, "");
        // Three setups of three frames: each seed is a package the player finds.
        EXPECT_EQ(r.frames, 9u);
        EXPECT_EQ(live_gl_objects(), before);
    }
    // The package was in the folder only while it was opened.
    EXPECT_NE(access((dir + "/fuzz.dpk").c_str(), F_OK), 0);
}

// After loader_close nothing of the package is bound or current: no program,
// no texture on any unit, no buffer, and the framebuffer object unbound with
// nothing attached (a target deleted while attached would live on in it).
TEST_F(PlayCorpus, ReleaseLeavesNothingBound) {
    // A program and 2D textures (font_text), render targets of each clip type
    // with depth buffers and a cube map, Effect2D pixel buffers, a custom
    // program.
    for (const char* name : {"font_text", "target_1_b1", "target_2_b1", "target_3_b1", "target_5_b1",
                             "effect2d_0_64x64_24", "material_glsl_custom", "material_1"}) {
        SCOPED_TRACE(name);
        VtPlayResult r = play(name);
        EXPECT_EQ(r.gl_error, 0u) << "after " << (r.where ? r.where : "");
        EXPECT_EQ(r.frames, 9u);
        EXPECT_EQ(r.bound, "");
        GLint program = -1, framebuffer = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        EXPECT_EQ(program, 0);
        EXPECT_EQ(framebuffer, 0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, shared_fbo);
        for (GLenum attachment : {GL_COLOR_ATTACHMENT0_EXT, GL_DEPTH_ATTACHMENT_EXT}) {
            GLint name = -1;
            glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment,
                                                     GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
            EXPECT_EQ(name, 0) << "attachment 0x" << std::hex << attachment;
        }
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
}

}  // namespace
