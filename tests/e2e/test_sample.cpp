// The project's sample demo through the real player and the frame tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "database/loader/loader_util.h"
#include "database/xml.h"
#include "player_support.h"
#include "vt_music_capture.h"
#include "vt_png.h"
#include "vt_test.h"

namespace {

std::string sample_dir() { return std::string(VT_BINARY_DIR) + "/sample-play"; }

// A folder holding the sample's package and music, as a user would have it.
std::string sample_folder() {
    std::string dir = vt_test_tmpdir();
    for (const char* name : {"sample.dpk", "sample.ogg"}) {
        std::vector<uint8_t> bytes = vt_test_read_file(sample_dir() + "/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        vt_test_write_file(dir + "/" + name, bytes);
    }
    return dir;
}

void expect_log_order(const std::string& out) {
    std::vector<std::string> lines = player_lines(out);
    ASSERT_GE(lines.size(), 10u) << out;
    EXPECT_EQ(lines[0], "Vantric Engine v1.6");
    EXPECT_EQ(lines[1], "Starting demo!");
    EXPECT_EQ(lines[2], std::string(74, '='));
    std::vector<std::string> report = player_report(out);
    ASSERT_GE(report.size(), 3u);
    size_t found = 2 + report.size();
    ASSERT_LT(found, lines.size());
    EXPECT_EQ(lines[found], "Found sample.dpk.");
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind("Average frame rate was ", 0), 0u) << last;
    EXPECT_GT(std::atof(last.c_str() + std::strlen("Average frame rate was ")), 0.0) << last;
}

using Png = VtPng;

const std::vector<const char*> kFrameTimes = {"300", "1000", "2500", "3300", "4800", "6000"};
// The loading screen is drawn at its loading progress.
const std::vector<const char*> kLoadingTimes = {"0", "50", "100"};

// Frames of the demo, or of its loading screen with "--loading" as extra,
// against the references PREFIX_TIME.png.
void expect_frames_match(const char* path_flag, const std::string& prefix,
                         const std::vector<const char*>& times = kFrameTimes, const char* extra = nullptr) {
    std::string dir = vt_test_tmpdir();
    std::vector<std::string> argv = {vt_test_tool("vtframes"), sample_dir() + "/sample.dpk", dir + "/f"};
    for (const char* t : times) argv.push_back(t);
    argv.insert(argv.end(), {"--size", "640x360", path_flag});
    if (extra) argv.push_back(extra);
    VtRun run = vt_test_run(argv, dir, {}, 180000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (const char* t : times) {
        Png got = vt_png_load(dir + "/f_" + t + ".png");
        Png want = vt_png_load(vt_test_source("tests/data/sample/" + prefix + "_" + t + ".png"));
        ASSERT_FALSE(got.rgb.empty()) << t;
        ASSERT_FALSE(want.rgb.empty()) << "reference " << prefix << "_" << t;
        EXPECT_LT(vt_png_differing(got, want, 12), 0.005) << prefix << " frame at " << t;
    }
}

}  // namespace

// The whole sample on the GLSL path with its music: the log in order, exit
// status 0, and the captured music equal to the file decoded.
TEST(Sample, PlaysToItsEndWithItsMusic) {
    std::string dir = sample_folder();
    std::string capture = dir + "/out.raw";
    VtRun run = player_run(dir, {}, {}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture}, 240000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    expect_log_order(run.out);
    EXPECT_NE(run.out.find("Using GLSL shaders."), std::string::npos);

    // Five seconds of music from the first audible sample on, sample for sample.
    EXPECT_TRUE(vt_test_music_matches(capture, dir + "/sample.ogg", 5));
}

// The sample on the fixed-function path (texture combiners), without music.
TEST(Sample, PlaysOnTextureCombiners) {
    std::string dir = sample_folder();
    VtRun run = player_run(dir, {player_renderer_entry(0), player_music_switch}, {}, {}, 240000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    expect_log_order(run.out);
    EXPECT_NE(run.out.find("Using 4 texture units + NV_texture_env_combine4."), std::string::npos) << run.out;
}

// Frames of the sample at known times, against the references kept in the
// repository (tests/data/sample, made by tests/e2e/make_sample_references.sh).
TEST(Sample, FramesMatchReferencesOnGlsl) { expect_frames_match("--glsl", "glsl"); }
TEST(Sample, FramesMatchReferencesOnCombiners) { expect_frames_match("--fixed", "fixed"); }
// The frames that the generated textures, meshes and Effect2D pictures
// decide match on any correct driver (the armhf build's runs under qemu use
// softpipe); the wireframe lines of 300 and 1000 fall on pixels of each
// driver's own choosing.
TEST(Sample, FramesOfGeneratedContentMatchOnAnyDriver) {
    const std::vector<const char*> times = {"2500", "3300", "4800", "6000"};
    expect_frames_match("--glsl", "glsl", times);
    expect_frames_match("--fixed", "fixed", times);
}
TEST(Sample, LoadingScreenMatchesReferences) {
    expect_frames_match("--glsl", "glsl_loading", kLoadingTimes, "--loading");
    expect_frames_match("--fixed", "fixed_loading", kLoadingTimes, "--loading");
}

// The sample's texture graph uses every node it builds: each node but the
// output is an input of another, lists every node that reads it among its
// outputs, and the output depends on all of them.
TEST(Sample, TextureGraphUsesEveryNode) {
    XmlNode* root = xml_load_file(vt_test_source("samples/demo/demo.xml").c_str());
    ASSERT_NE(root, nullptr);
    struct Node {
        int type = 0, in1 = 0, in2 = 0;
        std::set<int> outputs;
    };
    std::vector<Node> nodes(1);  // slots are 1-based
    const XmlNode* doc = root->first_child;
    for (const XmlNode* section = doc ? doc->first_child : nullptr; section; section = section->next)
        for (const XmlNode* n = section->first_child; n; n = n->next) {
            if (!loader_name_is(n, "ProceduralTexture")) continue;
            Node node;
            node.type = loader_attr_int(n, "type");
            const XmlNode* c = n->first_child;
            node.in1 = loader_text_int(c);
            for (c = c ? c->next : nullptr; c; c = c->next) {
                if (loader_name_is(c, "input")) node.in2 = loader_text_int(c);
                if (loader_name_is(c, "output")) node.outputs.insert(loader_text_int(c));
            }
            nodes.push_back(node);
        }
    xml_free(root);
    ASSERT_GT(nodes.size(), 2u);
    int output = 0;
    std::set<int> read;
    for (int i = 1; i < static_cast<int>(nodes.size()); ++i) {
        const Node& n = nodes[i];
        if (n.type == 255) output = i;
        for (int in : {n.in1, n.in2}) {
            if (!in) continue;
            ASSERT_LT(in, static_cast<int>(nodes.size())) << i;
            EXPECT_TRUE(nodes[in].outputs.count(i)) << "node " << in << " does not list its reader " << i;
            read.insert(in);
        }
        if (n.type >= 207 && n.type <= 210) {
            EXPECT_NE(n.in2, 0) << "node " << i << " combines two inputs";
        }
    }
    ASSERT_NE(output, 0);
    for (int i = 1; i < static_cast<int>(nodes.size()); ++i)
        if (i != output) {
            EXPECT_TRUE(read.count(i)) << "node " << i << " is never read";
        }
    std::set<int> reached;
    std::vector<int> todo = {output};
    while (!todo.empty()) {
        int i = todo.back();
        todo.pop_back();
        if (!i || !reached.insert(i).second) continue;
        todo.push_back(nodes[i].in1);
        todo.push_back(nodes[i].in2);
    }
    EXPECT_EQ(reached.size(), nodes.size() - 1);
}
