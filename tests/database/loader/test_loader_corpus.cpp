// The loader fuzzer's seed corpus, replayed: every hostile package loads to
// its end and is released (the sanitizer build reports any fault).
#include <dirent.h>

#include <algorithm>

#include "loader_fixture.h"
#include "vt_loader_input.h"

namespace {

// Gathers the path of every file in the loader corpus directory whose name does not begin with a
// dot. If the directory cannot be opened, the list comes back empty, and the size check in the
// test then fails.
std::vector<std::string> corpus_files() {
    std::string dir = vt_test_source("tests/fuzz/corpus/loader");
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        // The dot check also skips the "." and ".." entries that readdir returns.
        for (struct dirent* e = readdir(d); e; e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    // readdir gives no fixed order, so sorting keeps the replay order and the traces the same on
    // every run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(LoaderCorpus, EverySeedLoadsAndReleases) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    GlCaps caps = {};
    caps.vbo = 1;
    std::vector<std::string> files = corpus_files();
    // Stops a missing or cut-down corpus from passing with nothing replayed.
    ASSERT_GE(files.size(), 8u);
    for (const std::string& f : files) {
        std::vector<uint8_t> bytes = vt_test_read_file(f);
        SCOPED_TRACE(f);
        // The result is ignored. The seed passes if loading and releasing return at all, with no
        // sanitizer report.
        vt_loader_run_input(bytes.data(), bytes.size(), &caps);
    }
    vt_test_gl_close(&gl);
}

// The input format itself: the "full" seed gives one record of each reader.
TEST(LoaderCorpus, FullSeedFillsEveryPool) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    std::vector<uint8_t> bytes = vt_test_read_file(vt_test_source("tests/fuzz/corpus/loader/full"));
    ASSERT_FALSE(bytes.empty());
    // Turns the fuzzer input format into package bytes. fmemopen then serves them as a stream, so
    // no temporary file is written.
    std::vector<uint8_t> package = vt_loader_input_package(bytes.data(), bytes.size());
    FILE* file = fmemopen(package.data(), package.size(), "rb");
    ASSERT_NE(file, nullptr);
    GlCaps caps = vt_test_full_caps();
    DemoLoad load = {};
    loader_open_entry(file, "demo.xmlz", &load);
    // last holds loader_step's latest result. Stepping ends when the section pointer is cleared or
    // a step returns 100.
    int last = 0;
    while (load.section && last != 100) last = loader_step(file, &load, &caps, 0, 0, 1);
    Demo* demo = load.demo;
    EXPECT_STREQ(demo->title, "fuzz");
    EXPECT_STREQ(demo->music, "a.ogg");
    EXPECT_EQ(demo->music_start, 10u);
    EXPECT_EQ(demo->variables->count, 1);
    EXPECT_EQ(demo->lights->count, 1);
    EXPECT_EQ(demo->models->count, 2);
    EXPECT_EQ(demo->fonts->count, 1);
    EXPECT_EQ(demo->genmeshes->count, 1);
    EXPECT_EQ(demo->scenes->count, 1);
    EXPECT_EQ(demo->timeline->clips[0]->count, 1);
    // Pools are indexed from 1, so with a count of 2 the two models are at 1 and 2.
    Mesh* m = pool_item_at<Mesh>(1, demo->models);
    EXPECT_EQ(m->vertex_count, 3);
    EXPECT_NE(m->vbo_indices, 0u);
    EXPECT_EQ(pool_item_at<Mesh>(2, demo->models)->mesh_data, nullptr);  // "raw" is no container
    // The demo is freed while the stream is still open; the stream is closed after.
    loader_free_demo(load.root, load.demo, &caps);
    std::fclose(file);
    vt_test_gl_close(&gl);
}

}  // namespace
