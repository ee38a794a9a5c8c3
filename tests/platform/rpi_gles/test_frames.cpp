// The sample demo through the GLES2 frame tool against the desktop frame
// tool on the GLSL path, at the same times.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vt_test.h"

namespace {

const char* const kTimes[] = {"300", "1000", "2500", "3300", "4800", "6000"};

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

Image load_png(const std::string& path) {
    Image image;
    std::vector<uint8_t> bytes = vt_test_read_file(path);
    if (bytes.empty()) return image;
    int c = 0;
    uint8_t* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &image.w, &image.h, &c, 3);
    if (!px) return image;
    image.rgb.assign(px, px + static_cast<size_t>(image.w) * image.h * 3);
    stbi_image_free(px);
    return image;
}

// Share of the channel values that differ by more than tolerance.
double differing(const Image& a, const Image& b, int tolerance) {
    if (a.w != b.w || a.h != b.h || a.rgb.empty()) return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        if (std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i])) > tolerance) ++off;
    return static_cast<double>(off) / a.rgb.size();
}

std::string sample() { return std::string(VT_BINARY_DIR) + "/sample-play/sample.dpk"; }

// Renders the sample's frames with a tool into dir/prefix_TIME.png.
void render(const std::string& tool, const std::string& dir, const std::string& prefix,
            const std::vector<std::string>& extra, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {vt_test_tool(tool), sample(), dir + "/" + prefix};
    for (const char* t : kTimes) argv.push_back(t);
    argv.insert(argv.end(), {"--size", "640x360"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<std::string> environment = env;
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");  // the tools' frames are what counts here
    VtRun run = vt_test_run(argv, dir, environment, 180000);
    ASSERT_EQ(run.status, 0) << tool << "\n" << run.out << run.err;
}

}  // namespace

// With the desktop window's 24-bit depth buffer the GLES2 frames are the
// desktop's within rounding (fragment shaders at medium precision); with the
// program's own 16-bit depth buffer the wireframe lines over surfaces at
// 300 and 1000 come out a little differently, well within the tolerance of
// the reference frames. The GLES2 tool needs no display at all.
TEST(RpiGlesFrames, SampleAgreesWithTheDesktopGlslPath) {
    std::string dir = vt_test_tmpdir();
    render("vtframes", dir, "desktop", {"--glsl"}, {});
    render("vtframes_gles", dir, "gles24", {"--depth", "24"}, {"DISPLAY="});
    render("vtframes_gles", dir, "gles16", {}, {"DISPLAY="});
    for (const char* t : kTimes) {
        Image desktop = load_png(dir + "/desktop_" + t + ".png");
        Image gles24 = load_png(dir + "/gles24_" + t + ".png");
        Image gles16 = load_png(dir + "/gles16_" + t + ".png");
        ASSERT_FALSE(desktop.rgb.empty()) << t;
        EXPECT_EQ(differing(gles24, desktop, 3), 0.0) << "frame " << t << " at 24-bit depth";
        EXPECT_LT(differing(gles16, desktop, 12), 0.005) << "frame " << t << " at 16-bit depth";
    }
}
