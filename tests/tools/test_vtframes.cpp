// vtframes: frames of a package written as PNG files, read back here.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vt_demo_xml.h"
#include "vt_feedback_demo.h"
#include "vt_png.h"
#include "vt_test.h"

#include <stb_image_write.h>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom
    // Byte offset of pixel (x, row) is (row * width + x) * 3. For the centre pixel (80, 45) of a
    // 160-wide image that is 21840. Callers must keep x and row inside the image.
    const uint8_t* at(int x, int row) const { return &rgb[(static_cast<size_t>(row) * width + x) * 3]; }
};

// Returns an Image with width 0 and no pixels when the file is missing, empty or cannot be
// decoded, so the size assertions on the result fail before any pixel is read.
Image read_png(const std::string& path) {
    Image img;
    int comp = 0;
    std::vector<uint8_t> bytes = vt_test_read_file(path);
    if (bytes.empty()) return img;
    // Asking for 3 components makes stb convert any PNG to RGB, so rgb holds width * height * 3
    // bytes. comp receives the file's own channel count and is not used.
    uint8_t* p = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &img.width, &img.height, &comp, 3);
    if (p) {
        img.rgb.assign(p, p + static_cast<size_t>(img.width) * img.height * 3);
        stbi_image_free(p);
    }
    return img;
}

// Every pixel of rows [top, bottom] within 2 of (r, g, b).
bool rows_are(const Image& img, int top, int bottom, int r, int g, int b) {
    // An image that failed to load never passes, rather than passing vacuously because it has no
    // pixels.
    if (img.rgb.empty()) return false;
    for (int row = top; row <= bottom; ++row)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, row);
            // The tolerance of 2 per channel absorbs the rounding of float colours. For example,
            // 0.5 * 255 = 127.5 may be written as 127 or 128.
            if (std::abs(p[0] - r) > 2 || std::abs(p[1] - g) > 2 || std::abs(p[2] - b) > 2) return false;
        }
    return true;
}

// Write callback for stb_image_write: context is the output vector, and each chunk the encoder
// hands over is appended in order.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// A side x side PNG of mid grey, with 128 in every channel, encoded in memory with a row stride of
// side * 3 bytes.
std::vector<uint8_t> grey_png(int side) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3, 128);
    std::vector<uint8_t> out;
    stbi_write_png_to_func(append, &out, side, side, 3, pixels.data(), side * 3);
    return out;
}

// The loading screen every package gets: one Light and a single clip of length 100 on track 1 with
// clear colour 0.
const char* const kLoading =
    "<Demo title=\"loading\"><Resources><Light name=\"l\"/></Resources><Timeline><Track1>"
    "<Clip id=\"0\" space_before=\"0\" length=\"100\" offset=\"0\" type=\"0\" clearcolor=\"0\"/>"
    "</Track1></Timeline></Demo>";

// Writes test.dpk in dir. The loading XML, the demo XML and the quad model are compressed, and the
// four PNGs are stored as they are. Returns an empty string if writing fails, which each test
// asserts against.
std::string write_package(const std::string& dir, const std::string& demo_xml) {
    std::string path = dir + "/test.dpk";
    bool ok = vt_test_write_package(path, {{"loading.xmlz", vt_test_compress_entry(std::string(kLoading))},
                                           {"demo.xmlz", vt_test_compress_entry(demo_xml)},
                                           {"quad", vt_test_compress_entry(vx_quad_model())},
                                           {"grey.png", grey_png(8)},
                                           {"t1.png", vt_png_solid(8, 200, 200, 200)},
                                           {"t2.png", vt_png_solid(8, 128, 255, 64)},
                                           {"t3.png", vt_png_solid(8, 40, 20, 60)}});
    return ok ? path : std::string();
}

}  // namespace

TEST(Vtframes, LetterboxAndClearColours) {
    std::string dir = vt_test_tmpdir();
    // Two clips of length 100 follow each other on track 1. Time 50 falls in the first, whose
    // clear colour 1 the test expects as red. Time 150 falls in the second, with clear colour 2
    // expected as 0, 0.5, 1.
    std::string demo = vx_demo(vx_light(1, 0, 0) + vx_light(0, 0.5f, 1),
                               "<Track1>" + vx_clip(0, 0, 100, 0, 0, 1) + vx_clip(0, 0, 100, 0, 0, 2) + "</Track1>");
    std::string package = write_package(dir, demo);
    ASSERT_FALSE(package.empty());
    // Frames 50 and 150 are requested with output prefix dir/f. The tool names each file
    // prefix_TIME.png and reports it with a "wrote" line.
    VtRun run = vt_test_run({vt_test_tool("vtframes"), package, dir + "/f", "50", "150", "--size", "320x240",
                             "--aspect", "1.3333334", "--fixed"},
                            dir);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("wrote " + dir + "/f_50.png\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("wrote " + dir + "/f_150.png\n"), std::string::npos) << run.out;
    Image a = read_png(dir + "/f_50.png");
    ASSERT_EQ(a.width, 320);
    ASSERT_EQ(a.height, 240);
    // The test expects the picture in rows 30 to 209 (180 of the 240 rows), with black bars of 30
    // rows above and below.
    EXPECT_TRUE(rows_are(a, 0, 29, 0, 0, 0));
    EXPECT_TRUE(rows_are(a, 30, 209, 255, 0, 0));
    EXPECT_TRUE(rows_are(a, 210, 239, 0, 0, 0));
    Image b = read_png(dir + "/f_150.png");
    EXPECT_TRUE(rows_are(b, 0, 29, 0, 0, 0));
    // 0.5 of 255 is 127.5, so 128 is within the tolerance of rows_are.
    EXPECT_TRUE(rows_are(b, 30, 209, 0, 128, 255));
    EXPECT_TRUE(rows_are(b, 210, 239, 0, 0, 0));
}

// A Bitmap cleared to red on track 1 is shown as the texture of a quad on
// track 2 that fills the letterbox; the bars take track 2's clear colour
// (blue). Both renderers, with and without framebuffer objects.
TEST(Vtframes, BitmapTargetShownOnQuad) {
    std::string dir = vt_test_tmpdir();
    // Orthographic camera for the track 2 clip, whose quad the test expects to fill the letterbox
    // exactly.
    VxCamera ortho;
    ortho.orthographic = true;
    std::string resources = vx_light(1, 0, 0) + vx_light(0, 0, 1) + "<Model filename=\"quad\"/>" +
                            "<Bitmap filename=\"grey.png\" texture_format=\"0\" texture_filter=\"1\"/>" +
                            "<VTTexture type=\"1\" id=\"1\"/>" + vx_material(1, 1, 1, 1) + "<Scene name=\"s\">" +
                            vx_object(1, 1, 0.5f, 0.5f, 0.0f) + "</Scene>";
    std::string timeline = "<Track1>" + vx_clip(0, 0, 100, 1, 1, 1) + "</Track1><Track2>" +
                           vx_clip(1, 0, 100, 0, 0, 2, ortho) + "</Track2>";
    std::string package = write_package(dir, vx_demo(resources, timeline));
    ASSERT_FALSE(package.empty());
    // The renderer combinations: fixed-function and GLSL, each also without framebuffer objects,
    // one also without non-power-of-two textures, and one without vertex buffer objects. Every one
    // must give the same picture.
    const std::vector<std::vector<std::string>> variants = {
        {"--fixed"}, {"--glsl"}, {"--fixed", "--nofbo"}, {"--glsl", "--nofbo", "--nonpot"}, {"--fixed", "--novbo"}};
    int n = 0;
    for (const auto& flags : variants) {
        // A distinct prefix per variant (v0, v1, ...) keeps each run's frame file apart in the
        // shared directory.
        std::string prefix = dir + "/v" + std::to_string(n++);
        std::vector<std::string> argv = {
            vt_test_tool("vtframes"), package, prefix, "50", "--size", "320x240", "--aspect", "1.3333334"};
        argv.insert(argv.end(), flags.begin(), flags.end());
        // Only the first two flags go into the trace, so the three-flag variant shows as "--glsl
        // --nofbo".
        SCOPED_TRACE(flags.size() > 1 ? flags[0] + " " + flags[1] : flags[0]);
        VtRun run = vt_test_run(argv, dir);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        Image img = read_png(prefix + "_50.png");
        ASSERT_EQ(img.width, 320);
        // The bars are blue rather than black because they take track 2's clear colour. The
        // letterbox area shows the red target through the quad.
        EXPECT_TRUE(rows_are(img, 0, 29, 0, 0, 255));
        EXPECT_TRUE(rows_are(img, 30, 209, 255, 0, 0));
        EXPECT_TRUE(rows_are(img, 210, 239, 0, 0, 255));
    }
}

TEST(Vtframes, RefusesBadArguments) {
    std::string dir = vt_test_tmpdir();
    // Each of these must be rejected as a usage error with status 2: no arguments, no time, a
    // negative time, a zero size and an unknown option.
    const std::vector<std::vector<std::string>> bad = {{},
                                                       {"p.dpk", "out"},
                                                       {"p.dpk", "out", "-5"},
                                                       {"p.dpk", "out", "10", "--size", "0x0"},
                                                       {"p.dpk", "out", "10", "--bogus"}};
    for (const auto& args : bad) {
        std::vector<std::string> argv = {vt_test_tool("vtframes")};
        argv.insert(argv.end(), args.begin(), args.end());
        VtRun run = vt_test_run(argv, dir);
        EXPECT_EQ(run.status, 2) << run.err;
    }
    // A package that does not exist is a failure but not a usage error, so only a non-zero status
    // is required.
    VtRun missing = vt_test_run({vt_test_tool("vtframes"), dir + "/none.dpk", dir + "/x", "0"}, dir);
    EXPECT_NE(missing.status, 0);
}

// A three-texture Material drawn in two passes (no three-texture combiner:
// the extensions are removed from Mesa) gives the one-pass picture:
// t1 x t2 + t3.
TEST(Vtframes, SplitMaterialMatchesOnePass) {
    std::string dir = vt_test_tmpdir();
    VxCamera ortho;
    ortho.orthographic = true;
    std::string bitmaps;
    // The three stored solid textures t1, t2 and t3 become Bitmaps 1, 2 and 3, which texture1 to
    // texture3 of the Material refer to.
    for (const char* name : {"t1.png", "t2.png", "t3.png"})
        bitmaps += std::string("<Bitmap filename=\"") + name + "\" texture_format=\"0\" texture_filter=\"1\"/>";
    std::string material =
        "<Material name=\"m\"><depth_test value=\"1\"/><blend_function value=\"2\"/>"
        "<red type=\"static\" value=\"1\"/><green type=\"static\" value=\"1\"/>"
        "<blue type=\"static\" value=\"1\"/><alpha type=\"static\" value=\"1\"/>"
        "<texture1 value=\"1\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/>"
        "<texture2 value=\"2\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"1\"/>"
        "<texture3 value=\"3\" wrapmode=\"0\" cgenmode=\"0\" rotation=\"0\" function=\"0\"/></Material>";
    std::string resources = vx_light(0, 0, 0) + "<Model filename=\"quad\"/>" + bitmaps +
                            "<VTTexture type=\"1\" id=\"1\"/><VTTexture type=\"1\" id=\"2\"/>"
                            "<VTTexture type=\"1\" id=\"3\"/>" +
                            material + "<Scene name=\"s\">" + vx_object(1, 1, 0.5f, 0.5f, 0.0f) + "</Scene>";
    std::string package =
        write_package(dir, vx_demo(resources, "<Track1>" + vx_clip(1, 0, 100, 0, 0, 1, ortho) + "</Track1>"));
    ASSERT_FALSE(package.empty());
    // Expected centre colour t1 x t2 + t3 in integer arithmetic. Red is 200 * 128 / 255 + 40 = 100
    // + 40 = 140. Green is 200 + 20 = 220. Blue is 200 * 64 / 255 + 60 = 50 + 60 = 110.
    const int want[3] = {200 * 128 / 255 + 40, 200 + 20, 200 * 64 / 255 + 60};
    // The "split" run hides both three-texture combiner extensions from Mesa through
    // MESA_EXTENSION_OVERRIDE, which forces the two-pass path. The "one" run uses the driver as it
    // is.
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"one", {}}, {"split", {"MESA_EXTENSION_OVERRIDE=-GL_NV_texture_env_combine4 -GL_ATI_texture_env_combine3"}}};
    std::vector<Image> images;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.first);
        VtRun run =
            vt_test_run({vt_test_tool("vtframes"), package, dir + "/" + r.first, "50", "--size", "160x90", "--fixed"},
                        dir, r.second);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The run's output is expected to name NV_texture_env_combine4 only in the "one" run,
        // which tells the two paths apart.
        bool one_pass = run.out.find("NV_texture_env_combine4") != std::string::npos;
        EXPECT_EQ(one_pass, r.first == "one") << run.out;
        images.push_back(read_png(dir + "/" + r.first + "_50.png"));
        ASSERT_EQ(images.back().width, 160);
        // (80, 45) is the centre pixel of the 160 x 90 frame.
        const uint8_t* p = images.back().at(80, 45);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], want[c], 2) << c;
    }
    // Beyond the centre pixel, the one-pass and split images must agree in every byte within 2.
    ASSERT_EQ(images[0].rgb.size(), images[1].rgb.size());
    int differ = 0;
    for (size_t i = 0; i < images[0].rgb.size(); ++i)
        if (std::abs(images[0].rgb[i] - images[1].rgb[i]) > 2) ++differ;
    EXPECT_EQ(differ, 0);
}

namespace {

// The case's frames through vtframes with the flags, as PNG bytes per time.
std::vector<VtPng> feedback_frames(const std::string& dir, const VxFeedbackCase& c,
                                   const std::vector<std::string>& flags, const std::string& prefix) {
    // Every call rewrites the same feedback.dpk in dir. Only the prefix keeps the frame files of
    // separate calls apart.
    std::string package = dir + "/feedback.dpk";
    EXPECT_TRUE(vx_write_feedback_package(package, c));
    std::vector<std::string> argv = {vt_test_tool("vtframes"), package, dir + "/" + prefix};
    std::vector<std::string> times = vx_feedback_times();
    argv.insert(argv.end(), times.begin(), times.end());
    argv.insert(argv.end(), {"--size", "256x144"});
    argv.insert(argv.end(), flags.begin(), flags.end());
    VtRun run = vt_test_run(argv, dir, {vx_feedback_env()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<VtPng> frames;
    // Frames are loaded in the order of vx_feedback_times(), so index k matches the k-th time.
    for (const std::string& t : times) frames.push_back(vt_png_load(dir + "/" + prefix + "_" + t + ".png"));
    return frames;
}

size_t pixels_differing(const VtPng& a, const VtPng& b) {
    // Images of different sizes return the largest size_t, so any check for zero differing pixels
    // fails.
    if (a.rgb.size() != b.rgb.size()) return static_cast<size_t>(-1);
    size_t n = 0;
    // Counts whole pixels, three bytes at a time, that differ in any channel, with no tolerance.
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return n;
}

}  // namespace

namespace {

// A frame's bytes as a 64-bit FNV-1a hash, in hex.
std::string frame_hash(const VtPng& f) {
    // The 64-bit FNV-1a offset basis, and below it the prime. Each byte is XORed in, then the hash
    // is multiplied.
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : f.rgb) h = (h ^ b) * 1099511628211ull;
    char text[17];
    // %016llx pads the hash to 16 hex digits, and text has room for those digits and the
    // terminating NUL.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

const char* const kFeedbackReferences = "tests/data/feedback/vtframes.txt";

// The recorded frames: "CASE PATH TIME HASH" lines.
std::map<std::string, std::string> feedback_references() {
    std::map<std::string, std::string> table;
    // The reference table is read from the source tree, not from the temp directory.
    std::vector<uint8_t> bytes = vt_test_read_file(vt_test_source(kFeedbackReferences));
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string name, path, time, hash;
    while (in >> name >> path >> time >> hash) table[name + " " + path + " " + time] = hash;
    return table;
}

}  // namespace

// A scene that samples its own render target (a feedback effect) draws its
// first frames as recorded, the same with the warm-up frame before them as
// without, on both paths. The references were made with the Bitmap's image
// uploaded before its filters and without a warm-up frame;
// VT_WRITE_FEEDBACK_REFERENCES=FILE writes the table anew instead
// (tests/tools/make_feedback_references.sh).
TEST(Vtframes, FeedbackFramesAsRecordedWithAndWithoutWarmUp) {
    // When this variable is set, it names the file the new table is written to. The references are
    // then neither required nor compared.
    const char* write = std::getenv("VT_WRITE_FEEDBACK_REFERENCES");
    std::map<std::string, std::string> want = feedback_references();
    if (!write) {
        ASSERT_FALSE(want.empty()) << kFeedbackReferences;
    }
    std::string table;
    for (const VxFeedbackCase& c : vx_feedback_cases())
        for (const char* path : {"glsl", "fixed"}) {
            SCOPED_TRACE(std::string(c.name) + " " + path);
            std::string dir = vt_test_tmpdir();
            const std::string flag = std::string("--") + path;
            // The "off" frames (no warm-up) are checked against the references. The "on" frames
            // (with warm-up) must equal them pixel for pixel.
            std::vector<VtPng> off = feedback_frames(dir, c, {flag, "--nowarmup"}, "off");
            std::vector<VtPng> on = feedback_frames(dir, c, {flag}, "on");
            for (size_t k = 0; k < on.size(); ++k) {
                // Same "CASE PATH TIME" form as the reference file, so a written table reads back
                // through feedback_references.
                const std::string key = std::string(c.name) + " " + path + " " + vx_feedback_times()[k];
                ASSERT_FALSE(off[k].rgb.empty()) << key;
                table += key + " " + frame_hash(off[k]) + "\n";
                if (!write) {
                    // A key absent from the table reads from want as an empty string, so the
                    // comparison fails for it.
                    EXPECT_EQ(frame_hash(off[k]), want[key]) << key << " without the warm-up";
                }
                EXPECT_EQ(pixels_differing(on[k], off[k]), 0u) << key << " with the warm-up";
            }
        }
    // The table lists cases in order, then glsl before fixed, then the times.
    if (write) {
        EXPECT_TRUE(vt_test_write_file(write, std::vector<uint8_t>(table.begin(), table.end())));
    }
}
