// The play fuzzer's seeds of the faults it found, replayed: each is found,
// loaded, finished and drawn on each renderer setup without leaving a GL
// error (the sanitizer build reports any memory fault, the checking builds
// stop on a GL error inside the renderer). make test-fuzz replays them all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/gfx.h"
#include "vt_play_input.h"
#include "vt_test.h"

namespace {

// A unit without a defined coordinate source after a smaller mesh; render
// targets that loaded without an image; a line width GL refuses.
const char* const kSeeds[] = {"cgenmode_undefined", "target_1_missing", "target_3_missing", "target_5_missing",
                              "material_1"};

TEST(PlayCorpus, FaultSeedsPlayWithoutGlError) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 96, 64));
    fbo_create();
    char dir[] = "/tmp/vt_play_corpus.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    GlCaps full = vt_test_full_caps();
    for (const char* name : kSeeds) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = vt_test_read_file(vt_test_source("tests/fuzz/corpus/play/") + name);
        ASSERT_FALSE(bytes.empty());
        VtPlayResult r = vt_play_input(bytes.data(), bytes.size(), &full, 96, 64);
        EXPECT_EQ(r.gl_error, 0u) << "after " << (r.where ? r.where : "");
        // Three setups of three frames: each seed is a package the player finds.
        EXPECT_EQ(r.frames, 9u);
    }
    ASSERT_EQ(chdir("/"), 0);
    rmdir(dir);
    vt_test_gl_close(&gl);
}

}  // namespace
