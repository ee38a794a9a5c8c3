// Package discovery, the two demo contexts, finishing, closing and the
// authoring entry point.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "database/budget.h"
#include "database/dpk.h"
#include "database/loader/loader_util.h"
#include "loader_fixture.h"

namespace {

// Runs the test body in a folder of its own and returns to where it was.
struct InFolder {
    // Working directory to come back to; if getcwd fails, "." is kept instead.
    std::string old;
    std::string dir;
    // loader_open and the authoring tests look in the current directory, so each case enters a
    // fresh temporary folder and only the files it makes there are seen.
    InFolder() : dir(vt_test_tmpdir()) {
        char buf[4096];
        old = getcwd(buf, sizeof(buf)) ? buf : ".";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    // Returns to the saved directory so the next test does not start inside this folder.
    ~InFolder() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

// Only the name of this three-byte file matters in the name cases below; its content is the same
// for every case.
void touch(const std::string& name) { ASSERT_TRUE(vt_test_write_text(name, "DP\x01")); }

// The cases show which names count: a name ending in lowercase "dpk" with at least five characters
// ("abdpk", "x.dpk") is picked, while "dpk", ".dpk" and "xdpk" are too short and "a.DPK" differs
// in case; among several files only the qualifying one is taken.
TEST(LoaderFront, PackageNames) {
    struct Case {
        std::vector<std::string> files;
        // Expected return of loader_open: 0 when a package was picked, 1 when none was.
        int result;
        // Name expected in package.file_name, or nullptr when nothing should be picked.
        const char* found;
    } cases[] = {
        {{}, 1, nullptr},        {{"dpk"}, 1, nullptr},   {{".dpk"}, 1, nullptr},
        {{"a.DPK"}, 1, nullptr}, {{"xdpk"}, 1, nullptr},  {{"x.dpkx"}, 1, nullptr},
        {{"abdpk"}, 0, "abdpk"}, {{"x.dpk"}, 0, "x.dpk"}, {{"a.DPK", "dpk", "demo.dpk"}, 0, "demo.dpk"},
    };
    for (const Case& c : cases) {
        // A new folder per case, so files touched for earlier cases cannot be found.
        InFolder folder;
        for (const std::string& f : c.files) touch(f);
        Package package = {};
        EXPECT_EQ(loader_open(&package, 0, 0, 1), c.result);
        if (c.found) {
            ASSERT_NE(package.file_name, nullptr);
            EXPECT_STREQ(package.file_name, c.found);
            ASSERT_NE(package.loader_state, nullptr);
            // Even with this short content, both contexts report 100 at their first step.
            EXPECT_EQ(loader_step_demo(&package, nullptr), 100);
            EXPECT_EQ(loader_step_loading_screen(&package, nullptr), 100);
        } else {
            EXPECT_EQ(package.file_name, nullptr);
            EXPECT_EQ(package.loader_state, nullptr);
        }
        // Closing clears both fields, and closing a package that found nothing is also allowed.
        loader_close(&package, nullptr);
        EXPECT_EQ(package.file_name, nullptr);
        EXPECT_EQ(package.loader_state, nullptr);
    }
}

// A folder that cannot be listed holds no package, as an empty one.
TEST(LoaderFront, UnlistableFolderHasNoPackage) {
    InFolder in;
    touch("x.dpk");
    // Mode 0300 keeps write and search permission but removes read, so the folder can be entered
    // but not listed.
    ASSERT_EQ(chmod(".", 0300), 0);  // entered, not listed
    Package package = {};
    {
        VtPermissionsHold hold;
        EXPECT_EQ(loader_open(&package, 0, 0, 1), 1);
    }
    EXPECT_EQ(package.file_name, nullptr);
    EXPECT_EQ(package.loader_state, nullptr);
    loader_close(&package, nullptr);
    // Gives read permission back so the folder can be listed again after the test.
    EXPECT_EQ(chmod(".", 0700), 0);
}

// A null package handle returns 1, the same result as finding no package.
TEST(LoaderFront, NullHandle) { EXPECT_EQ(loader_open(nullptr, 0, 0, 1), 1); }

// Found but not a regular readable file: result 2 at once, never a hang.
TEST(LoaderFront, UnopenablePackageGives2) {
    // Kind 0 is a symlink to nothing, 1 a directory and 2 a FIFO; the FIFO is the case where
    // opening for reading could otherwise block.
    for (int kind = 0; kind < 3; ++kind) {
        InFolder folder;
        if (kind == 0) {
            ASSERT_EQ(symlink("nowhere", "x.dpk"), 0);
        }
        if (kind == 1) {
            ASSERT_EQ(mkdir("x.dpk", 0700), 0);
        }
        if (kind == 2) {
            ASSERT_EQ(mkfifo("x.dpk", 0600), 0);
        }
        Package package = {};
        // Even when the file cannot be used, the name is recorded and the state is allocated, with
        // no file and no demos in either context.
        EXPECT_EQ(loader_open(&package, 1, 0, 1), 2) << kind;
        ASSERT_NE(package.file_name, nullptr);
        EXPECT_STREQ(package.file_name, "x.dpk");
        ASSERT_NE(package.loader_state, nullptr);
        EXPECT_EQ(package.loader_state->file, nullptr);
        EXPECT_EQ(package.loader_state->main_demo.demo, nullptr);
        EXPECT_EQ(package.loader_state->loading.demo, nullptr);
        // The second argument of loader_open here is 1, and the state's use_glsl reads 1.
        EXPECT_EQ(package.loader_state->use_glsl, 1);
        loader_close(&package, nullptr);
        EXPECT_EQ(package.file_name, nullptr);
        EXPECT_EQ(package.loader_state, nullptr);
    }
}

TEST(LoaderFront, PackageWithoutDescriptions) {
    InFolder folder;
    // The package holds one entry, but no description for either context, so both contexts fall
    // back to a default demo.
    ASSERT_TRUE(vt_test_write_package("demo.dpk", {{"other", {1, 2, 3}}}));
    Package package = {};
    ASSERT_EQ(loader_open(&package, 0, 0, 1), 0);
    EXPECT_EQ(loader_step_loading_screen(&package, nullptr), 100);
    loader_finish_loading_screen(&package);
    EXPECT_EQ(loader_step_demo(&package, nullptr), 100);
    loader_finish_demo(&package);
    Demo* demo = loader_demo(&package);
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(loader_loading_screen(&package), nullptr);
    // The loading screen and the main demo are separate Demo objects even when both are defaults.
    EXPECT_NE(loader_loading_screen(&package), demo);
    EXPECT_STREQ(demo->title, "demo");
    EXPECT_EQ(demo->enable_texture_combiners, 1);
    // The default music is an empty string that is the demo's own music field, with a start of 0.
    EXPECT_STREQ(loader_music_file(&package), "");
    EXPECT_EQ(loader_music_file(&package), demo->music);
    EXPECT_EQ(loader_music_start(&package), 0u);
    loader_close(&package, nullptr);
}

TEST(LoaderFront, BothContextsLoad) {
    InFolder folder;
    std::string loading = lt_doc("<s><x/><x/></s>");
    std::string main =
        "<d title=\"Main\" enable_texture_combiners=\"0\"><s><Variable name=\"v\"/><x/><x/></s>"
        "<Music file=\"tune.ogg\" offset=\"2500\"/></d>";
    ASSERT_TRUE(vt_test_write_package(
        "z.dpk", {{"loading.xmlz", vt_test_compress_entry(loading)}, {"demo.xmlz", vt_test_compress_entry(main)}}));
    Package package = {};
    ASSERT_EQ(loader_open(&package, 0, 0, 1), 0);
    std::vector<int> p;
    // Steps until 100 or ten tries; progress is the share of nodes done, held at 99 until a final
    // step: two nodes give 50, 100 capped to 99, then 100.
    for (int i = 0; i < 10 && (p.empty() || p.back() != 100); ++i)
        p.push_back(loader_step_loading_screen(&package, nullptr));
    EXPECT_EQ(p, (std::vector<int>{50, 99, 100}));
    loader_finish_loading_screen(&package);
    p.clear();
    for (int i = 0; i < 10 && (p.empty() || p.back() <= 99); ++i) p.push_back(loader_step_demo(&package, nullptr));
    // Three nodes (Variable, x, x) give 33, 66, 99 (100 capped), then 100 on the finishing step.
    EXPECT_EQ(p, (std::vector<int>{33, 66, 99, 100}));
    // Once done, further steps keep returning 100.
    EXPECT_EQ(loader_step_demo(&package, nullptr), 100);
    loader_finish_demo(&package);
    EXPECT_STREQ(loader_demo(&package)->title, "Main");
    EXPECT_EQ(loader_demo(&package)->enable_texture_combiners, 0);
    EXPECT_EQ(loader_demo(&package)->variables->count, 1);
    EXPECT_STREQ(loader_music_file(&package), "tune.ogg");
    // The Music node's offset attribute of 2500 becomes the music start.
    EXPECT_EQ(loader_music_start(&package), 2500u);
    // The loading screen's title comes out as "t", the title lt_doc gives its documents.
    EXPECT_STREQ(loader_loading_screen(&package)->title, "t");
    loader_close(&package, nullptr);
}

// Layer pixels of a finished demo: released and nulled unless kept.
TEST(LoaderFront, FinishReleasesPixelsUnlessKept) {
    // keep takes 0 and 1 and is passed as loader_open's third argument.
    for (uint8_t keep = 0; keep < 2; ++keep) {
        InFolder folder;
        ASSERT_TRUE(vt_test_write_package("d.dpk", {{"demo.xmlz", vt_test_compress_entry(lt_doc("<s/>"))}}));
        Package package = {};
        ASSERT_EQ(loader_open(&package, 0, keep, 1), 0);
        EXPECT_EQ(loader_step_demo(&package, nullptr), 100);
        Demo* demo = loader_demo(&package);
        for (int i = 0; i < 3; ++i) {
            // Three layers are added by hand after loading, since the description makes none, each
            // with a calloc'd buffer of 256 × 256 × 3 = 196608 bytes.
            Layer* l = pool_item<Layer>(pool_add(demo->layers), demo->layers);
            ASSERT_NE(l, nullptr);
            l->pixels = static_cast<uint8_t*>(std::calloc(256 * 256 * 3, 1));
        }
        // With keep 0, finishing frees each layer's pixels and sets the pointer to null; with keep
        // 1 they stay.
        loader_finish_demo(&package);
        // Pool slots start at 1, so the three added layers are slots 1 to 3.
        for (uint32_t p = 1; p <= 3; ++p) {
            Layer* l = pool_item_at<Layer>(p, demo->layers);
            if (keep)
                EXPECT_NE(l->pixels, nullptr);
            else
                EXPECT_EQ(l->pixels, nullptr);
        }
        loader_close(&package, nullptr);  // frees kept pixels too
    }
}

TEST(LoaderFront, OpenXml) {
    // No folder change here; the description is read by an absolute path inside the temporary
    // directory.
    std::string dir = vt_test_tmpdir();
    std::string path = dir + "/d.xml";
    ASSERT_TRUE(vt_test_write_text(path, lt_doc("<a><x/><x/></a><b><x/><x/></b>")));
    struct Case {
        const char* path;
        std::string printed;
        std::vector<int> steps;
        const char* title;
    } cases[] = {
        {path.c_str(), "4 nodes in " + path + "\n", {25, 50, 75, 99, 100}, "t"},
        {"/nonexistent/d.xml", "0 nodes in /nonexistent/d.xml\n", {100}, "demo"},
        {nullptr, "0 nodes in (none)\n", {100}, "demo"},
    };
    for (const Case& c : cases) {
        Package package = {};
        testing::internal::CaptureStdout();
        // loader_open_xml returns 0 even for a missing file or a null path; those load zero nodes
        // and leave the default demo titled "demo".
        EXPECT_EQ(loader_open_xml(&package, c.path, 0, 1, 1), 0);
        // The open prints one line giving the node count and the path, with "(none)" standing for
        // a null path.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // No package file is involved, so file_name stays null and the state has no file and no
        // loading-screen context.
        EXPECT_EQ(package.file_name, nullptr);
        ASSERT_NE(package.loader_state, nullptr);
        EXPECT_EQ(package.loader_state->file, nullptr);
        EXPECT_EQ(package.loader_state->keep_pixels, 1);
        EXPECT_EQ(package.loader_state->loading.demo, nullptr);
        EXPECT_EQ(package.loader_state->loading.section, nullptr);
        std::vector<int> p;
        for (int i = 0; i < 10 && (p.empty() || p.back() != 100); ++i) p.push_back(loader_step_demo(&package, nullptr));
        EXPECT_EQ(p, c.steps);
        loader_finish_demo(&package);
        ASSERT_NE(loader_demo(&package), nullptr);
        EXPECT_STREQ(loader_demo(&package)->title, c.title);
        EXPECT_EQ(loader_demo(&package)->enable_texture_combiners, 1);
        EXPECT_STREQ(loader_music_file(&package), "");
        loader_close(&package, nullptr);
    }
}

// Without a package, models come from ./models/ and names stay inside it.
TEST(LoaderFront, ReadFileStaysInFolder) {
    InFolder folder;
    ASSERT_EQ(mkdir("models", 0700), 0);
    ASSERT_TRUE(vt_test_write_text("models/m.bin", "12345"));
    ASSERT_TRUE(vt_test_write_text("secret", "xyz"));
    ASSERT_EQ(mkfifo("models/fifo", 0600), 0);
    // 77 is a sentinel that shows the call writes len on success and on failure.
    uint32_t len = 77;
    uint8_t* data = loader_read_file("./models/", "m.bin", &len);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "12345");
    // The returned buffer is released with std::free.
    std::free(data);
    // Dots inside or around a name are part of it.
    for (const char* good : {"b..png", "..b", "b..", ".hidden", "..."}) {
        ASSERT_TRUE(vt_test_write_text(std::string("models/") + good, good));
        len = 77;
        data = loader_read_file("./models/", good, &len);
        ASSERT_NE(data, nullptr) << good;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), len), good);
        std::free(data);
    }
    // Rejected: climbing out with "..", the folder itself, absolute paths, backslashes, a trailing
    // slash, an empty name, a missing file and a FIFO; each gives null and sets len to 0.
    for (const char* bad : {"../secret", "..", ".", "/etc/passwd", "a\\b", "a/", "", "missing", "fifo"}) {
        len = 77;
        EXPECT_EQ(loader_read_file("./models/", bad, &len), nullptr) << bad;
        EXPECT_EQ(len, 0u);
    }
    EXPECT_EQ(loader_read_file("./models/", nullptr, &len), nullptr);
}

// The authoring path: no package, so models come from ./models/.
TEST(LoaderFront, OpenXmlTakesModelsFromFolder) {
    InFolder folder;
    ASSERT_EQ(mkdir("models", 0700), 0);
    // A count of 3 in four low-byte-first bytes, then 24 × 3 zero bytes, then the indices 0, 1 and
    // 2 as two bytes each; the loaded mesh reports 3 vertices and 3 indices.
    std::vector<uint8_t> block = {3, 0, 0, 0};
    block.resize(4 + 24 * 3, 0);
    for (uint16_t i : {0, 1, 2}) {
        block.push_back(static_cast<uint8_t>(i));
        block.push_back(0);
    }
    ASSERT_TRUE(vt_test_write_file("models/tri.bin", vt_test_compress_entry(block)));
    // A real file one level up, so "../outside.bin" has a target and its refusal comes from the
    // name alone.
    ASSERT_TRUE(vt_test_write_file("outside.bin", vt_test_compress_entry(block)));
    ASSERT_TRUE(
        vt_test_write_text("d.xml", lt_doc("<s><Model filename=\"tri.bin\"/><Model filename=\"../outside.bin\"/>"
                                           "<Model filename=\"nothere\"/></s>")));
    Package package = {};
    testing::internal::CaptureStdout();
    loader_open_xml(&package, "d.xml", 0, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3 nodes in d.xml\n");
    while (loader_step_demo(&package, nullptr) != 100) {}
    HandlePool* models = loader_demo(&package)->models;
    // Each Model node takes a slot even when its file is refused or missing; slots 2 and 3 hold no
    // mesh data.
    ASSERT_EQ(models->count, 3);
    Mesh* tri = pool_item_at<Mesh>(1, models);
    EXPECT_EQ(tri->vertex_count, 3);
    EXPECT_EQ(tri->index_count, 3u);
    EXPECT_EQ(pool_item_at<Mesh>(2, models)->mesh_data, nullptr);
    EXPECT_EQ(pool_item_at<Mesh>(3, models)->mesh_data, nullptr);
    loader_close(&package, nullptr);
}

TEST(LoaderFront, LoadImageNullNameTouchesNothing) {
    // A null file and a null name give an all-zero image.
    LoadedImage img = loader_load_image(nullptr, nullptr);
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
    EXPECT_EQ(img.components, 0);
    EXPECT_EQ(img.pixels, nullptr);
}

}  // namespace

// The entries the nodes name are found in one reading of a large directory
// at any budget: the lookups of a thousand Model nodes (names repeated, one
// absent) read no more of the directory, whether the budget could hold an
// index of the whole directory or not, and every model loads.
TEST(LoaderFront, LookupsReadTheDirectoryOnceAtAnyBudget) {
    const uint32_t entries = 100000, models = 1000;
    InFolder folder;
    std::string nodes;
    LtEntries items = {{"loading.xmlz", {}}, {"demo.xmlz", {}}};
    // k runs from 0 to 99997 to fill 100000 entries; every hundredth name up to m99900 (1000
    // names) gets a real model, the rest one byte.
    for (uint32_t k = 0; items.size() < entries; ++k) {
        const std::string name = "m" + std::to_string(k);
        const bool named = k % 100 == 0 && k / 100 < models;
        items.push_back(
            {name, named ? vt_test_compress_entry(lt_model_block(3, 1, {0, 1, 2})) : std::vector<uint8_t>{1}});
        if (named) nodes += "<Model filename=\"" + name + "\"/>";
    }
    // A repeated name (m0) and a name not in the package make 1002 Model nodes in all.
    nodes += "<Model filename=\"m0\"/><Model filename=\"absent\"/>";
    // Half the nodes in a section after the music and loading-screen ones;
    // the music section's own children (more than a pool holds) are not
    // loaded and not looked up.
    const size_t half = nodes.find("<Model", nodes.size() / 2);
    std::string unloaded;
    // POOL_CAPACITY + 1 nodes, one more than a pool holds; had they been loaded or looked up, the
    // log would not be the single expected line.
    for (uint32_t i = 0; i <= POOL_CAPACITY; ++i) unloaded += "<Model filename=\"u" + std::to_string(i) + "\"/>";
    // The loading screen's one Model node, m100, also needs a lookup.
    items[0].second = vt_test_compress_entry(lt_doc("<s><Model filename=\"m100\"/></s>"));
    items[1].second =
        vt_test_compress_entry(lt_doc("<s>" + nodes.substr(0, half) + "</s><Music file=\"t.ogg\">" + unloaded +
                                      "</Music><LoadingScreen/><s>" + nodes.substr(half) + "</s>"));
    ASSERT_TRUE(vt_test_write_package("big.dpk", items));
    struct Case {
        uint64_t budget;
    } cases[] = {{4ull << 20}, {256ull << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        budget_set_limit(c.budget);
        // The read counter keeps running across cases, so only the difference during this case is
        // compared.
        const uint64_t before = dpk_directory_reads();
        testing::internal::CaptureStdout();
        Package package = {};
        ASSERT_EQ(loader_open(&package, 0, 0, 1), 0);
        while (loader_step_loading_screen(&package, nullptr) <= 99) {}
        while (loader_step_demo(&package, nullptr) <= 99) {}
        const std::string log = testing::internal::GetCapturedStdout();
        // The walks to the two descriptions (they come first: three
        // entries), then one reading of the whole directory.
        EXPECT_EQ(dpk_directory_reads() - before, entries + 3);
        EXPECT_EQ(log, "Model absent not found.\n");
        const HandlePool* loaded = loader_demo(&package)->models;
        // 1000 named models, the repeated m0 and the absent one.
        ASSERT_EQ(loaded->count, models + 2);
        // Slots 1 to 1001 load; slot 1002 is the absent name and is not checked.
        for (uint32_t p = 1; p <= models + 1; ++p) EXPECT_EQ(lt_at<Mesh>(loaded, p)->vertex_count, 3) << p;
        EXPECT_EQ(lt_at<Mesh>(loader_loading_screen(&package)->models, 1)->vertex_count, 3);
        loader_close(&package, nullptr);
    }
    // Sets the limit back to 0 so later tests do not run under the last case's budget.
    budget_set_limit(0);
}
