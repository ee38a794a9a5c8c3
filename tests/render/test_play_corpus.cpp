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
// unit whose program has no coordinate input (the linker dropped it).
const char* const kSeeds[] = {"cgenmode_undefined", "target_1_missing", "target_3_missing",
                              "target_5_missing",   "material_1",       "material_glsl_no_texcoord_input"};

TEST(PlayCorpus, FaultSeedsPlayWithoutGlError) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 96, 64));
    fbo_create();
    // The shared framebuffer object, bound once, is there from the start.
    fbo_attach(0, 0, GL_TEXTURE_2D);
    fbo_unbind();
    const std::string before = live_gl_objects();
    const std::string dir = vt_test_tmpdir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    GlCaps full = vt_test_full_caps();
    for (const char* name : kSeeds) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = vt_test_read_file(vt_test_source("tests/fuzz/corpus/play/") + name);
        ASSERT_FALSE(bytes.empty());
        VtPlayResult r = vt_play_input(bytes.data(), bytes.size(), &full, 96, 64);
        EXPECT_EQ(r.gl_error, 0u) << "after " << (r.where ? r.where : "");
        // Three setups of three frames: each seed is a package the player finds.
        EXPECT_EQ(r.frames, 9u);
        EXPECT_EQ(live_gl_objects(), before);
    }
    ASSERT_EQ(chdir("/"), 0);
    vt_test_gl_close(&gl);
}

}  // namespace
