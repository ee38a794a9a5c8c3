// The Raspberry Pi desktop-GL program's own variants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "content/effect2d.h"
#include "content/texgen.h"
#include "player_support.h"
#include "runtime/launcher/launcher.h"
#include "vt_conversion_table.h"
#include "vt_test.h"

namespace {

// The 15 x 15 area of the antialiasing switch's tick mark.
std::vector<uint8_t> tick_area(const std::vector<uint8_t>& target) {
    // Collects the 675 bytes of x 282 to 296 and y 44 to 58 from a 460-pixel-wide RGB target.
    std::vector<uint8_t> area;
    for (int y = 44; y < 44 + 15; ++y)
        for (int x = 282; x < 282 + 15; ++x)
            for (int c = 0; c < 3; ++c) area.push_back(target[(static_cast<size_t>(y) * 460 + x) * 3 + c]);
    return area;
}

InputEvent event(uint8_t kind, int x = 0, int y = 0) { return InputEvent{kind, x, y}; }

std::string program() { return std::string(VT_BINARY_DIR) + "/vtdemo_rpi_gl"; }

// One clip of an empty scene, `length` centiseconds long, and its music.
std::string description(int length, const std::string& music) {
    // The clip runs from time 0 for `length` with the nine static values listed below, and the
    // music element goes after the timeline.
    std::string clip = "<Track1><Clip id=\"1\" space_before=\"0\" length=\"" + std::to_string(length) +
                       "\" offset=\"0\" type=\"0\" clearcolor=\"0\" clearcolorbuffer=\"1\" clearzbuffer=\"1\">";
    for (const char* v : {"0", "0", "0", "0", "0", "0", "60", "200", "1.777778"})
        clip += std::string("<V type=\"static\" value=\"") + v + "\"/>";
    return "<?xml version=\"1.0\"?>\n<Demo title=\"t\">\n  <Resources>\n    <Scene name=\"empty\"></Scene>\n"
           "  </Resources>\n  <Timeline>\n    " +
           clip + "</Clip></Track1>\n  </Timeline>\n" + music + "</Demo>\n";
}

}  // namespace

TEST(RpiGlLauncher, AntialiasingStartsUnticked) {
    std::vector<uint8_t> target(460 * 384 * 3);
    // The launcher draws into this 460 x 384 RGB target, and its settings start without
    // antialiasing.
    ASSERT_EQ(launcher_init(target.data()), 0);
    EXPECT_EQ(launcher_get_settings().flags, VIDEO_GLSL | VIDEO_FULLSCREEN | VIDEO_MUSIC | VIDEO_VBO);
    EXPECT_EQ(launcher_handle_event(event(INPUT_REDRAW)), LAUNCHER_PRESENT);
    // This image is taken after a redraw, so it holds the drawn switch with no tick.
    std::vector<uint8_t> unticked = tick_area(target);

    // One press ticks it: the tick appears and the flag is set.
    EXPECT_EQ(launcher_handle_event(event(INPUT_BUTTON_HELD, 290, 50)), LAUNCHER_PRESENT);
    EXPECT_EQ(launcher_handle_event(event(INPUT_BUTTON_RELEASED, 290, 50)), LAUNCHER_IDLE);
    EXPECT_NE(tick_area(target), unticked);
    EXPECT_EQ(launcher_get_settings().flags, 0x1F);

    // Another press unticks it: the first image had no tick.
    launcher_handle_event(event(INPUT_BUTTON_HELD, 290, 50));
    launcher_handle_event(event(INPUT_BUTTON_RELEASED, 290, 50));
    // The second toggle must restore the exact unticked pixels.
    EXPECT_EQ(tick_area(target), unticked);
    launcher_free();
}

TEST(RpiGlConversions, NegativesGiveZeroEverythingElseConvertsAsOnTheDesktop) {
    for (const VtConversionRow& r : vt_conversion_rows) {
        // Rows whose input fails >= 0, which includes NaN, must give 0 from all three converters.
        // Every other row must give the table's values.
        const bool negative = !(r.in >= 0.0f);  // NaN counts as negative
        EXPECT_EQ(texgen_channel(r.in), negative ? 0 : r.channel) << r.in;
        EXPECT_EQ(texgen_seed(r.in), negative ? 0u : r.seed) << r.in;
        EXPECT_EQ(effect2d_channel(r.in), negative ? 0u : r.effect) << r.in;
    }
}

TEST(RpiGlConversions, RowConversionMatchesTheSingleOne) {
    // The values include NaN, both infinities, 2147483520 (the largest float below 2^31) and 2^31
    // itself.
    const float values[] = {-3.0f,   -0.5f, std::nanf(""), 0.0f,          7.9f,     300.7f,   510.0f,
                            -228.6f, 1e30f, 2147483520.0f, 2147483648.0f, INFINITY, -INFINITY};
    const size_t count = sizeof values / sizeof values[0];
    uint8_t out[count];
    // The whole-row conversion must agree element by element with the single conversion.
    texgen_channels(values, out, count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(out[i], texgen_channel(values[i])) << values[i];
    // And through the table of every program's results.
    std::vector<float> ins;
    for (const VtConversionRow& r : vt_conversion_rows) ins.push_back(r.in);
    std::vector<uint8_t> row(ins.size());
    texgen_channels(ins.data(), row.data(), ins.size());
    for (size_t i = 0; i < ins.size(); ++i) EXPECT_EQ(row[i], texgen_channel(ins[i])) << ins[i];
}

// The program itself: settings window, START, the OpenGL window and its
// report, and no package in an empty folder.
TEST(RpiGlProgram, StartsAndFindsNoPackage) {
    player_use_program(program());
    VtRun run = player_run(vt_test_tmpdir());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "Vantric Engine v1.6");
    EXPECT_EQ(lines[1], "Starting demo!");
    // In an empty folder, the last line reports that no package was found, and the output never
    // mentions antialiasing.
    EXPECT_EQ(lines.back(), "Sux... no dpk file.");
    EXPECT_EQ(run.out.find("antialiasing"), std::string::npos);
}

// A short package with its music, played to the closing line.
TEST(RpiGlProgram, PlaysAShortPackageToItsClosingLine) {
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_package(
        dir + "/demo.dpk", {{"loading.xmlz", vt_test_compress_entry(description(100, ""))},
                            {"demo.xmlz", vt_test_compress_entry(description(150, "<Music file=\"t.ogg\"/>\n"))}}));
    std::vector<uint8_t> ogg = vt_test_read_file(vt_test_source("tests/data/music/chord.ogg"));
    ASSERT_FALSE(ogg.empty());
    ASSERT_TRUE(vt_test_write_file(dir + "/t.ogg", ogg));
    player_use_program(program());
    VtRun run = player_run(dir, {}, {}, {}, 120000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_GE(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0], "Vantric Engine v1.6");
    EXPECT_EQ(lines[1], "Starting demo!");
    // The line before the frame-rate report names the package found.
    EXPECT_EQ(lines[lines.size() - 2], "Found demo.dpk.") << run.out;
    EXPECT_EQ(lines.back().rfind("Average frame rate was ", 0), 0u) << run.out;
    // Playing the package with its music must print nothing to stderr.
    EXPECT_EQ(run.err, "");
}

// No graphical session: the banner, then status 0 at once.
TEST(RpiGlProgram, NoDisplayEndsAfterTheBanner) {
    player_use_program(program());
    VtRun run = player_run_without_display(vt_test_tmpdir());
    // Without a display, the program must end on its own with status 0, having printed only the
    // banner.
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Vantric Engine v1.6\n") << run.err;
}
