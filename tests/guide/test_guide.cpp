// docs/adding-a-program.md followed as written: its program is built from
// the page's own code blocks in a copy of the tree (scripts/check-guide.sh)
// and plays a demo of one frame on the tests' display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player_support.h"
#include "vt_demo_xml.h"
#include "vt_test.h"

TEST(Guide, ItsProgramBuildsAndPlaysAFrame) {
    // A fresh machine builds the engine once more for it (the guard is far
    // above a busy 2-core machine's build), as a plain checkout builds: none
    // of the tester's compilers, flags or generator.
    std::vector<std::string> plain;
    for (const char* name : {"CC", "CXX", "CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "CMAKE_GENERATOR",
                             "CMAKE_TOOLCHAIN_FILE", "CMAKE_BUILD_TYPE"})
        plain.push_back(std::string(name) + "=");
    VtRun build =
        vt_test_run({"/bin/bash", vt_test_source("scripts/check-guide.sh"), std::string(VT_BINARY_DIR) + "/guide"},
                    VT_BINARY_DIR, plain, 1200000);
    ASSERT_EQ(build.status, 0) << build.out << build.err;
    std::vector<std::string> built = player_lines(build.out);
    ASSERT_FALSE(built.empty());
    const std::string program = built.back();

    const std::string scene = "<Scene name=\"empty\"></Scene>";
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_package(dir + "/demo.dpk",
                                      {{"loading.xmlz", vt_test_compress_entry(vx_demo(scene, vx_clip_track(100)))},
                                       {"demo.xmlz", vt_test_compress_entry(vx_demo(scene, vx_clip_track(1)))}}));
    VtRun run = vt_test_run({program}, dir, {"SDL_AUDIODRIVER=dummy"}, vt_test_guard_ms(20000));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out << run.err;
    EXPECT_EQ(lines[0], "Vantric Engine v1.6");
    EXPECT_EQ(lines[1], "Starting demo!");
    EXPECT_EQ(lines[2], "Found demo.dpk.");
    EXPECT_EQ(lines[3].rfind("Average frame rate was ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3], "Average frame rate was 0.00 fps.");  // a frame was drawn
}
