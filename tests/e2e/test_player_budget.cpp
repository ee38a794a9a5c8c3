// The memory bound as a whole-process promise: packages of a few KB built to
// grow memory through each thing a demo holds (textures and their mipmap
// chains, both descriptions, line lists, render targets, GL programs) keep
// the real player and vtframes within their budget plus the program's fixed
// overhead (peak resident size of the run); a large legitimate demo loads
// whole at the default budget; a package of malformed nodes cannot flood the
// log; a damaged package says why.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "database/budget.h"
#include "player_support.h"
#include "vt_demo_xml.h"
#include "vt_test.h"

namespace {

constexpr uint64_t MiB = 1ull << 20;
// The lowered budget of the hostile runs.
constexpr uint64_t kBudget = 64 * MiB;
const std::string kBudgetEnv = "VT_TEST_BUDGET_MIB=64";
// What a vtframes run may hold besides its budget and its own peak on an
// empty package: the per-frame temporaries of one object, the allocator's
// slack.
constexpr uint64_t kSlack = 12 * MiB;
// The player's fixed overhead (SDL, Mesa's llvmpipe, the code): its peak on
// an empty package was 132 MiB here (vtframes': 87 MiB); README gives the
// figure.
constexpr uint64_t kOverhead = 160 * MiB;

using Entries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string demo_of(const std::string& resources, const std::string& scene = "",
                    const std::string& timeline = "<Track1>" + vx_clip(1, 0, 100, 0, 0, 0) + "</Track1>") {
    return "<Demo title=\"m\" enable_texture_combiners=\"1\"><Resources>" + resources + "<Scene name=\"s\">" + scene +
           "</Scene></Resources><Timeline>" + timeline + "</Timeline></Demo>";
}

const std::string kLoading = "<Demo title=\"l\"><Resources><Scene name=\"s\"></Scene></Resources></Demo>";

Entries package_of(const std::string& demo, const std::string& loading = kLoading, const Entries& more = {}) {
    Entries e = {{"loading.xmlz", vt_test_compress_entry(loading)}, {"demo.xmlz", vt_test_compress_entry(demo)}};
    e.insert(e.end(), more.begin(), more.end());
    return e;
}

// A w x h PNG of one colour: a few KB for any size.
std::vector<uint8_t> solid_png(int w, int h, int components = 3) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * components, 0x5a);
    std::vector<uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, w, h, components, pixels.data(), w * components);
    return png;
}

// A model block of three vertices and `indices` indices (all 0, 1, 2).
std::vector<uint8_t> triangle_model(uint32_t indices) {
    std::vector<uint8_t> b = {3, 0, 0, 0};
    b.resize(4 + 24 * 3, 0);
    for (uint32_t i = 0; i < indices; ++i) {
        b.push_back(static_cast<uint8_t>(i % 3));
        b.push_back(0);
    }
    return b;
}

std::string write_package(const Entries& entries) {
    std::string dir = vt_test_tmpdir();
    EXPECT_TRUE(vt_test_write_package(dir + "/m.dpk", entries));
    return dir;
}

VtRun run_frames(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {vt_test_tool("vtframes"), dir + "/m.dpk", dir + "/f"};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt_test_run(argv, dir, env, 120000);
}

std::string budget_env(int mib) { return "VT_TEST_BUDGET_MIB=" + std::to_string(mib); }

// vtframes' peak on an empty package at a frame size, once per size.
uint64_t frames_base(const std::string& size) {
    static std::map<std::string, uint64_t> bases;
    auto it = bases.find(size);
    if (it != bases.end()) return it->second;
    const std::string dir = write_package(package_of(demo_of("")));
    VtRun run = run_frames(dir, {"--glsl", "--size", size, "50"}, {kBudgetEnv});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_LT(run.peak_bytes, kOverhead) << "vtframes at " << size << ": " << (run.peak_bytes >> 20) << " MiB";
    return bases[size] = run.peak_bytes;
}

// A package shape that grows memory with a few KB of package.
struct Shape {
    const char* name;
    Entries (*entries)();
    const char* size;  // vtframes' frame size
    std::vector<const char*> times;
    const char* refused;  // a line the budget must have logged
    int budget_mib = 64;
};

// 300 mipmapped ProceduralTexture outputs: the chain moves the texture into
// new storage while the first level's stays.
Entries mipmapped_outputs() {
    return package_of(demo_of(
        repeat("<ProceduralTexture name=\"p\" type=\"255\" texture_filter=\"2\"><i>0</i></ProceduralTexture>", 300)));
}

// The same 200 Effect2D in both descriptions.
Entries both_descriptions() {
    const std::string demo = demo_of(repeat("<Effect2D name=\"e\" type=\"0\"/>", 200));
    return package_of(demo, demo);
}

// 40 mipmapped Bitmaps of one 1024 x 1024 picture.
Entries mipmapped_bitmaps() {
    return package_of(demo_of(repeat("<Bitmap filename=\"b.png\" texture_format=\"0\" texture_filter=\"2\"/>", 40)),
                      kLoading, {{"b.png", solid_png(1024, 1024)}});
}

// 40 Models of half a million indices drawn in wireframe: each gets a line
// list twice its index array.
Entries wireframe_models() {
    std::string resources = repeat("<Model filename=\"t\"/>", 40) +
                            "<Material name=\"w\"><wireframe value=\"1\"/><depth_test value=\"0\"/></Material>";
    std::string objects;
    for (int i = 1; i <= 40; ++i) objects += vx_object(i, 1, 0, 0, -50);
    return package_of(demo_of(resources, objects), kLoading,
                      {{"t", vt_test_compress_entry(triangle_model(3 * 170000))}});
}

// 72 Bitmaps without a picture as half-window targets of 24 tracks of clips:
// each target is as large as the window makes it.
Entries half_window_targets() {
    std::string timeline;
    for (int t = 1; t <= 24; ++t) {
        std::string clips;
        for (int k = 0; k < 3; ++k) clips += vx_clip(1, 0, 10, 2, 24 * k + t, 0);
        timeline += "<Track" + std::to_string(t) + ">" + clips + "</Track" + std::to_string(t) + ">";
    }
    return package_of(demo_of(repeat("<Bitmap filename=\"none.png\" texture_filter=\"1\"/>", 72), "", timeline));
}

// 300 GL programs of their own on top of a budget already full of textures.
Entries programs_on_a_full_budget() {
    std::string materials;
    for (int i = 0; i < 300; ++i) {
        const std::string k = std::to_string(i);
        materials += "<Material name=\"m" + k +
                     "\"><enable_glsl value=\"1\"/><vertex_shader>attribute vec4 Position; void main() { gl_Position "
                     "= Position * " +
                     k + ".0; }</vertex_shader><fragment_shader>void main() { gl_FragColor = vec4(" + k +
                     ".0 / 300.0); }</fragment_shader></Material>";
    }
    return package_of(demo_of(repeat("<Effect2D name=\"e\" type=\"0\"/>", 60) + materials));
}

const std::string kMipmappedOutput =
    "<ProceduralTexture name=\"p\" type=\"255\" texture_filter=\"2\"><i>0</i></ProceduralTexture>";

// 600 mipmapped ProceduralTexture outputs in each description: the loading
// screen's generated images lie between its textures' storage when they
// are released, and the demo's textures cannot use their room.
Entries mipmapped_outputs_in_both() {
    const std::string demo = demo_of(repeat(kMipmappedOutput, 600));
    return package_of(demo, demo);
}

Entries mipmapped_outputs_in_one() { return package_of(demo_of(repeat(kMipmappedOutput, 600))); }

// 1,500 nodes of each of 16 kinds without their attributes, in both
// descriptions: each leaves its record, some a texture name, a Scene its
// object pool, a Material its generated program.
Entries malformed_nodes() {
    std::string nodes;
    for (const char* kind :
         {"Layer", "ProceduralTexture", "Model", "Variable", "Light", "Effect2D", "Bitmap", "Cubemap", "Font",
          "VTTexture", "Material", "Genmesh", "Scene", "Track1", "Object", "Clip"})
        nodes += repeat("<" + std::string(kind) + "/>", 1500);
    const std::string demo = demo_of(nodes);
    return package_of(demo, demo);
}

// 1,000 Scenes of 255 objects in each description: each object's record is
// many times its element in the tree.
Entries scenes_of_objects() {
    const std::string demo = demo_of(repeat("<Scene name=\"o\">" + repeat("<Object/>", 255) + "</Scene>", 1000));
    return package_of(demo, demo);
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"MipmappedOutputs", mipmapped_outputs, "64x64", {"50"}, "ProceduralTexture p: over the memory budget"},
        {"BothDescriptions", both_descriptions, "64x64", {"50"}, "Effect2D e: over the memory budget"},
        {"MipmappedBitmaps", mipmapped_bitmaps, "64x64", {"50"}, "Bitmap b.png: over the memory budget"},
        {"WireframeModels", wireframe_models, "64x64", {"50"}, "Model t: over the memory budget"},
        {"HalfWindowTargets",
         half_window_targets,
         "1024x1024",
         {"5", "15", "25"},
         "Bitmap none.png: over the memory budget, no render target."},
        {"ProgramsOnAFullBudget", programs_on_a_full_budget, "64x64", {"50"}, "Material m"},
        {"MipmappedOutputsInBothDescriptions",
         mipmapped_outputs_in_both,
         "64x64",
         {"50"},
         "ProceduralTexture p: over the memory budget",
         256},
        {"MipmappedOutputsInOneDescription",
         mipmapped_outputs_in_one,
         "64x64",
         {"50"},
         "ProceduralTexture p: over the memory budget",
         256},
        {"MalformedNodesOfEveryKind", malformed_nodes, "64x64", {"50"}, "Effect2D: over the memory budget", 256},
        {"ScenesOfObjects", scenes_of_objects, "64x64", {"50"}, "Scene o: over the memory budget", 256},
    };
    return all;
}

}  // namespace

// Each shape in vtframes, within the lowered budget: the peak stays within
// the budget over the empty package's, the refused nodes say so, and the
// frames are written.
TEST(PlayerBudget, EveryShapeStaysWithinBudgetAndOverhead) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const uint64_t base = frames_base(shape.size);
        const std::string dir = write_package(shape.entries());
        ASSERT_LT(vt_test_read_file(dir + "/m.dpk").size(), 100000u);
        std::vector<std::string> args = {"--glsl", "--size", shape.size};
        args.insert(args.end(), shape.times.begin(), shape.times.end());
        VtRun run = run_frames(dir, args, {budget_env(shape.budget_mib)});
        ASSERT_EQ(run.status, 0) << run.out.substr(0, 4000) << run.err;
        EXPECT_EQ(count_of(run.out, "wrote "), static_cast<int>(shape.times.size())) << run.out.substr(0, 4000);
        EXPECT_NE(run.out.find(shape.refused), std::string::npos) << run.out.substr(0, 4000);
        EXPECT_LE(run.peak_bytes, base + static_cast<uint64_t>(shape.budget_mib) * MiB + kSlack)
            << "peak " << (run.peak_bytes >> 20) << " MiB, empty package " << (base >> 20) << " MiB";
    }
}

// The real player on two shapes together (its loading screen is drawn while
// the demo loads; its window sets the targets' size), within the lowered
// budget, ends its demo cleanly.
TEST(PlayerBudget, PlayerStaysWithinBudgetAndOverhead) {
    // A loading screen of Effect2D, a demo of mipmapped Bitmaps.
    // A short demo: the player draws as fast as it can while it plays.
    Entries entries = mipmapped_bitmaps();
    entries[0].second = vt_test_compress_entry(demo_of(repeat("<Effect2D name=\"e\" type=\"0\"/>", 200)));
    entries[1].second = vt_test_compress_entry(
        demo_of(repeat("<Bitmap filename=\"b.png\" texture_format=\"0\" texture_filter=\"2\"/>", 40), "",
                "<Track1>" + vx_clip(1, 0, 20, 0, 0, 0) + "</Track1>"));
    const std::string dir = write_package(entries);
    VtRun run = player_run(dir, {}, {}, {kBudgetEnv}, 120000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Average frame rate was ", 0), 0u) << lines.back();
    EXPECT_NE(run.out.find("Effect2D e: over the memory budget"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Bitmap b.png: over the memory budget"), std::string::npos) << run.out;
    EXPECT_LE(run.peak_bytes, kBudget + kOverhead) << "peak " << (run.peak_bytes >> 20) << " MiB";
}

// The real player on mipmapped outputs in both descriptions (the loading
// screen drawn meanwhile) stays within the budget and its fixed overhead.
TEST(PlayerBudget, PlayerWithOutputsInBothDescriptionsStaysWithinBudgetAndOverhead) {
    const std::string demo =
        demo_of(repeat(kMipmappedOutput, 600), "", "<Track1>" + vx_clip(1, 0, 20, 0, 0, 0) + "</Track1>");
    const std::string dir = write_package(package_of(demo, demo));
    VtRun run = player_run(dir, {}, {}, {budget_env(256)}, 120000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("ProceduralTexture p: over the memory budget"), std::string::npos) << run.out;
    EXPECT_LE(run.peak_bytes, 256 * MiB + kOverhead) << "peak " << (run.peak_bytes >> 20) << " MiB";
}

namespace {

// The entries of a package file, from its directory.
Entries read_package(const std::string& path) {
    const std::vector<uint8_t> d = vt_test_read_file(path);
    Entries out;
    auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(d[at]) << 24 | static_cast<uint32_t>(d[at + 1]) << 16 |
               static_cast<uint32_t>(d[at + 2]) << 8 | d[at + 3];
    };
    for (size_t at = 3; at + 40 <= d.size() && d[at] != 0; at += 40) {
        std::string name(reinterpret_cast<const char*>(&d[at]), 32);
        name.resize(name.find('\0') == std::string::npos ? 32 : name.find('\0'));
        const uint32_t start = be32(at + 32), end = be32(at + 36);
        out.push_back({name, std::vector<uint8_t>(d.begin() + start, d.begin() + end + 1)});
    }
    return out;
}

}  // namespace

// A legitimate large demo: the sample and 40 mipmapped 1024 x 1024 textures
// load with nothing left empty at the default budget, within it. The
// textures are grey (the budget counts four bytes a texel for any picture;
// the driver holds a quarter of that, which keeps the run cheap).
TEST(PlayerBudget, LargeDemoLoadsWholeAtTheDefaultBudget) {
    Entries entries = read_package(std::string(VT_BINARY_DIR) + "/sample-play/sample.dpk");
    ASSERT_GT(entries.size(), 10u);
    bool found = false;
    for (auto& e : entries) {
        if (e.first != "demo.xmlz") continue;
        const std::vector<uint8_t>& bytes = e.second;
        ASSERT_GT(bytes.size(), 4u);
        uLongf length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        std::string text(length, '\0');
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&text[0]), &length, bytes.data() + 4, bytes.size() - 4), Z_OK);
        const size_t end = text.find("</Resources>");
        ASSERT_NE(end, std::string::npos);
        text.insert(end, repeat("<Bitmap filename=\"big.png\" texture_format=\"0\" texture_filter=\"2\"/>", 40));
        e.second = vt_test_compress_entry(text);
        found = true;
    }
    ASSERT_TRUE(found);
    entries.push_back({"big.png", solid_png(1024, 1024, 1)});
    const std::string dir = write_package(entries);
    VtRun run = run_frames(dir, {"--glsl", "--size", "64x64", "1000"}, {"VT_TEST_BUDGET_MIB="});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("over the memory budget"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Bitmap big.png"), std::string::npos) << run.out;
    EXPECT_LE(run.peak_bytes, budget_default() + kOverhead);
}

// A package of thousands of malformed nodes logs each kind of complaint a
// bounded number of times, then how many more there were: well under 1 MB.
TEST(PlayerBudget, MalformedNodesCannotFloodTheLog) {
    std::string scenes;
    for (int s = 0; s < 40; ++s) scenes += "<Scene name=\"s\">" + repeat("<Object/>", 250) + "</Scene>";
    const std::string demo = "<Demo title=\"m\"><Resources>" + repeat("<Light name=\"l\"/>", 5000) +
                             repeat("<Bitmap filename=\"none.png\"/>", 5000) + scenes +
                             "</Resources><Timeline><Track1>" + vx_clip(1, 0, 100, 0, 0, 0) +
                             "</Track1></Timeline></Demo>";
    const std::string dir = write_package(package_of(demo, demo));
    VtRun run = run_frames(dir, {"--glsl", "--size", "64x64", "50"}, {});
    ASSERT_EQ(run.status, 0) << run.out.substr(0, 4000) << run.err;
    EXPECT_LT(run.out.size(), 100000u) << run.out.substr(0, 4000);
    EXPECT_EQ(count_of(run.out, "Scene object  has fewer than 12 children.\n"), 20);
    EXPECT_NE(run.out.find("Scene object  has fewer than 12 children. \xE2\x80\xA6 19980 more like this.\n"),
              std::string::npos)
        << run.out.substr(0, 4000);
    // Every line held back is counted in the summing-up lines.
    int summed = 0;
    for (const std::string& line : player_lines(run.out)) {
        size_t at = line.find(" \xE2\x80\xA6 ");
        if (at != std::string::npos) summed += std::atoi(line.c_str() + at + 5);
    }
    EXPECT_GT(summed, 30000) << run.out.substr(0, 4000);
}

// A description that cannot be read says why in the real player, right after
// the package's name, and the player still ends as usual.
TEST(PlayerBudget, DamagedDescriptionSaysWhy) {
    std::vector<uint8_t> unreadable = vt_test_compress_entry(demo_of(""));
    const uint32_t claimed = (1u << 30) + unreadable[0] + (unreadable[1] << 8);
    unreadable[3] = 0x40;  // claims over 1 GiB inflated
    std::string d = write_package({{"loading.xmlz", vt_test_compress_entry(kLoading)}, {"demo.xmlz", unreadable}});
    VtRun run = player_run(d, {}, {}, {}, 120000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(run.out.find("Found m.dpk.\nEntry demo.xmlz is damaged: it claims " + std::to_string(claimed) +
                           " bytes inflated, more than the 16777216 allowed.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(lines.back(), "Average frame rate was 0.00 fps.");
}
