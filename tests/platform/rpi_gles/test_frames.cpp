// The sample demo through the GLES2 frame tool against the desktop frame
// tool on the GLSL path, at the same times.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "vt_demo_xml.h"
#include "vt_feedback_demo.h"
#include "vt_png.h"
#include "vt_test.h"

namespace {

const char* const kTimes[] = {"300", "1000", "2500", "3300", "4800", "6000"};

using Image = VtPng;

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
        Image desktop = vt_png_load(dir + "/desktop_" + t + ".png");
        Image gles24 = vt_png_load(dir + "/gles24_" + t + ".png");
        Image gles16 = vt_png_load(dir + "/gles16_" + t + ".png");
        ASSERT_FALSE(desktop.rgb.empty()) << t;
        EXPECT_EQ(vt_png_differing(gles24, desktop, 3), 0.0) << "frame " << t << " at 24-bit depth";
        EXPECT_LT(vt_png_differing(gles16, desktop, 12), 0.005) << "frame " << t << " at 16-bit depth";
    }
}

namespace {

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// A 16 x 16 PNG of 1 to 4 components whose channels all vary: grey,
// grey-alpha, colour, colour-alpha.
std::vector<uint8_t> pattern_png(int components) {
    const int side = 16;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint8_t r = static_cast<uint8_t>(16 * x), g = static_cast<uint8_t>(16 * y),
                          b = static_cast<uint8_t>(255 - 12 * (x + y) / 2), a = static_cast<uint8_t>(40 + 7 * (x + y));
            if (components == 1) pixels.push_back(static_cast<uint8_t>(8 * (x + y) + 3));
            if (components == 2) pixels.insert(pixels.end(), {static_cast<uint8_t>(8 * (x + y) + 3), a});
            if (components == 3) pixels.insert(pixels.end(), {r, g, b});
            if (components == 4) pixels.insert(pixels.end(), {r, g, b, a});
        }
    std::vector<uint8_t> out;
    stbi_write_png_to_func(append_bytes, &out, side, side, components, pixels.data(), side * components);
    return out;
}

// A textured cell of the grid: the quad scaled to (sx, sy) at (x, y).
std::string cell_object(int material, float x, float y, float sx, float sy) {
    std::string o = "<Object name=\"o\" type=\"0\" object=\"1\" material=\"" + std::to_string(material) +
                    "\" font=\"0\" text=\"\">";
    const float v[9] = {x, y, 0, 0, 0, 0, sx, sy, 1};
    for (float f : v) o += vx_static(f);
    return o + "<Visibility value=\"0\"/><TimeOffset value=\"0\"/><Billboard value=\"0\"/></Object>";
}

// An unlit white Material drawing texture slot `texture` with alpha blending.
std::string blended_material(int texture) {
    return "<Material name=\"m\"><depth_test value=\"0\"/><blend_function value=\"0\"/>"
           "<red type=\"static\" value=\"1\"/><green type=\"static\" value=\"1\"/><blue type=\"static\" "
           "value=\"1\"/><alpha type=\"static\" value=\"1\"/><texture1 value=\"" +
           std::to_string(texture) + "\" wrapmode=\"1\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/></Material>";
}

}  // namespace

// Every image format a texture's data comes in against every texture_format
// 0 to 7, in one small frame: Bitmaps of 1 to 4 components (mipmapped, drawn
// smaller than they are, so their lower levels are sampled), Effect2Ds of 24
// and 8 bits and procedural outputs (RGB), each blended over a coloured
// background. The GLES2 program converts the data into the format asked
// for, so its frame is the desktop's within rounding.
TEST(RpiGlesFrames, EveryDataFormatInEveryTextureFormatAgreesWithTheDesktop) {
    const int kFormats = 8, kRows = 7;
    std::string resources = vx_light(0.3f, 0.5f, 0.7f) + "<Model filename=\"quad\"/>";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    std::string textures;
    int texture_count = 0;
    for (int c = 1; c <= 4; ++c) {
        std::string png = "p" + std::to_string(c) + ".png";
        entries.push_back({png, pattern_png(c)});
        for (int f = 0; f < kFormats; ++f) {
            resources +=
                "<Bitmap filename=\"" + png + "\" texture_format=\"" + std::to_string(f) + "\" texture_filter=\"2\"/>";
            textures += "<VTTexture type=\"1\" id=\"" + std::to_string(++texture_count) + "\"/>";
        }
    }
    int effect_count = 0;
    for (const char* bpp : {"24", "8"})
        for (int f = 0; f < kFormats; ++f) {
            resources += "<Effect2D name=\"fx\" type=\"0\" texture_format=\"" + std::to_string(f) +
                         "\" texture_filter=\"1\" resolution=\"32x32\" bpp=\"" + bpp + "\"></Effect2D>";
            textures += "<VTTexture type=\"2\" id=\"" + std::to_string(++effect_count) + "\"/>";
        }
    resources +=
        "<Layer name=\"radial\" type=\"2\"><p>0.3</p><p>0.8</p><p>0.6</p><p>0.5</p><p>0.5</p><p>0.2</p>"
        "<p>1.5</p><p>90</p></Layer>";
    resources +=
        "<ProceduralTexture name=\"l\" type=\"101\" texture_format=\"0\" texture_filter=\"1\" xpos=\"0\" ypos=\"0\" "
        "layer_id=\"1\"><in>0</in>";
    for (int f = 0; f < kFormats; ++f) resources += "<output>" + std::to_string(2 + f) + "</output>";
    resources += "<p>0</p><p>1</p></ProceduralTexture>";
    for (int f = 0; f < kFormats; ++f) {
        resources += "<ProceduralTexture name=\"o\" type=\"255\" texture_format=\"" + std::to_string(f) +
                     "\" texture_filter=\"1\" xpos=\"0\" ypos=\"0\"><in>1</in></ProceduralTexture>";
        textures += "<VTTexture type=\"0\" id=\"" + std::to_string(2 + f) + "\"/>";
    }
    resources += textures;
    std::string scene = "<Scene name=\"s\">";
    for (int row = 0; row < kRows; ++row)
        for (int f = 0; f < kFormats; ++f) {
            const int texture = row * kFormats + f + 1;
            resources += blended_material(texture);
            scene += cell_object(texture, (f + 0.5f) / kFormats, (row + 0.5f) / kRows, 0.4f / kFormats, 0.4f / kRows);
        }
    resources += scene + "</Scene>";
    VxCamera ortho;
    ortho.orthographic = true;
    std::string demo = vx_demo(resources, "<Track1>" + vx_clip(1, 0, 500, 0, 0, 1, ortho) + "</Track1>");
    std::string loading = vx_demo(vx_light(0, 0, 0), "<Track1>" + vx_clip(0, 0, 100, 0, 0, 1) + "</Track1>");
    entries.push_back({"loading.xmlz", vt_test_compress_entry(loading)});
    entries.push_back({"demo.xmlz", vt_test_compress_entry(demo)});
    entries.push_back({"quad", vt_test_compress_entry(vx_quad_model())});
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_package(dir + "/formats.dpk", entries));

    auto draw = [&](const std::string& tool, const std::string& prefix, const std::vector<std::string>& extra,
                    const std::vector<std::string>& env) {
        std::vector<std::string> argv = {
            vt_test_tool(tool), dir + "/formats.dpk", dir + "/" + prefix, "100", "--size", "128x72"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<std::string> environment = env;
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        VtRun run = vt_test_run(argv, dir, environment, 120000);
        EXPECT_EQ(run.status, 0) << tool << "\n" << run.out << run.err;
        return vt_png_load(dir + "/" + prefix + "_100.png");
    };
    Image desktop = draw("vtframes", "desktop", {"--glsl"}, {});
    Image gles = draw("vtframes_gles", "gles", {"--depth", "24"}, {"DISPLAY="});
    ASSERT_EQ(desktop.w, 128);
    ASSERT_EQ(gles.w, 128);
    // Per cell, so that a failure names the pair: the largest and the mean
    // difference of a GLES2 cell against a desktop cell of the same row.
    struct Difference {
        int worst;
        double mean;
    };
    auto compare = [&](int row, int gles_column, int desktop_column) {
        Difference d = {0, 0.0};
        const int y0 = row * 72 / kRows, y1 = (row + 1) * 72 / kRows, w = 128 / kFormats;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k) {
                    const size_t at = static_cast<size_t>(y) * 128 * 3 + static_cast<size_t>(x) * 3 + k;
                    const int diff = std::abs(gles.rgb[at + static_cast<size_t>(gles_column * w * 3)] -
                                              desktop.rgb[at + static_cast<size_t>(desktop_column * w * 3)]);
                    d.worst = std::max(d.worst, diff);
                    d.mean += diff;
                }
        d.mean /= (y1 - y0) * w * 3;
        return d;
    };
    const char* const rows[kRows] = {"L bitmap",     "LA bitmap",  "RGB bitmap",    "RGBA bitmap",
                                     "RGB Effect2D", "L Effect2D", "RGB procedural"};
    for (int row = 0; row < kRows; ++row)
        for (int f = 0; f < kFormats; ++f) {
            SCOPED_TRACE(std::string(rows[row]) + " as texture_format " + std::to_string(f));
            if (f < 4) {
                EXPECT_LE(compare(row, f, f).worst, 3);
            } else {
                // The desktop driver may compress formats 4 to 7 (Mesa's
                // does, up to a mean of 8 here), the GLES2 program stores
                // them as 0 to 3: the desktop's uncompressed picture within
                // rounding, its compressed one on average. A texture in the
                // data's own format is off by a mean of 14 to 35.
                EXPECT_LE(compare(row, f, f - 4).worst, 3);
                EXPECT_LE(compare(row, f, f).mean, 10.0);
            }
        }
}

// A scene that samples its own render target draws its first frames
// through the GLES2 program's code the same with the warm-up frame before
// them as without.
TEST(RpiGlesFrames, FeedbackFramesAlikeWithAndWithoutWarmUp) {
    for (const VxFeedbackCase& c : vx_feedback_cases()) {
        SCOPED_TRACE(c.name);
        std::string dir = vt_test_tmpdir();
        ASSERT_TRUE(vx_write_feedback_package(dir + "/feedback.dpk", c));
        std::vector<std::string> times = vx_feedback_times();
        for (const char* prefix : {"on", "off"}) {
            std::vector<std::string> argv = {vt_test_tool("vtframes_gles"), dir + "/feedback.dpk", dir + "/" + prefix};
            argv.insert(argv.end(), times.begin(), times.end());
            argv.insert(argv.end(), {"--size", "256x144"});
            if (std::string(prefix) == "off") argv.push_back("--nowarmup");
            VtRun run = vt_test_run(argv, dir, {"DISPLAY=", vx_feedback_env(), "ASAN_OPTIONS=detect_leaks=0"}, 180000);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
        }
        for (const std::string& t : times) {
            Image on = vt_png_load(dir + "/on_" + t + ".png");
            Image off = vt_png_load(dir + "/off_" + t + ".png");
            ASSERT_FALSE(on.rgb.empty()) << t;
            EXPECT_EQ(on.rgb, off.rgb) << "frame " << t;
        }
    }
}
