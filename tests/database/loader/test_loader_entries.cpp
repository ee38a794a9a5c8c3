// Entries whose bytes the package cannot back, for every kind of node that
// reads one: each is logged with the reason, as a description is, and an
// entry the package does not hold keeps its own line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loader_fixture.h"
#include "render/gfx.h"
#include "runtime/base/log.h"
#include "vt_png.h"

namespace {

// Writes v big-endian over four bytes, so 0x01020304 becomes 01 02 03 04 at at..at+3.
void put_be32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The directory position of an entry written by vt_test_write_package.
size_t entry_at(const std::vector<uint8_t>& bytes, const std::string& name) {
    // Directory records start at offset 3 and are 40 bytes each: a name of up to 32 bytes, then
    // the words at +32 and +36. The scan stops at a record whose name begins with a zero byte, or
    // one that would not fit. Since no record starts at 0, returning 0 means the name was not
    // found.
    for (size_t at = 3; at + 40 <= bytes.size() && bytes[at]; at += 40)
        if (std::string(reinterpret_cast<const char*>(&bytes[at]),
                        strnlen(reinterpret_cast<const char*>(&bytes[at]), 32)) == name)
            return at;
    return 0;
}

enum Damage { RUNS_PAST_END, STARTS_PAST_END, ABSENT };

// The package bytes with one entry damaged as asked.
std::vector<uint8_t> damaged(std::vector<uint8_t> bytes, const std::string& name, Damage damage) {
    // If the name is missing, the failure is recorded and the bytes come back undamaged, so the
    // caller still gets a package.
    const size_t at = entry_at(bytes, name);
    EXPECT_NE(at, 0u) << name;
    if (!at) return bytes;
    // For a 500-byte package, RUNS_PAST_END writes 600 at +36. STARTS_PAST_END writes 501 at +32
    // and 510 at +36. Both point beyond the file.
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    switch (damage) {
        case RUNS_PAST_END: put_be32(bytes, at + 36, size + 100); break;
        case STARTS_PAST_END:
            put_be32(bytes, at + 32, size + 1);
            put_be32(bytes, at + 36, size + 10);
            break;
        // Renaming "m" to "Z" keeps the entry's bytes but makes a lookup by its name fail.
        case ABSENT: bytes[at] = 'Z'; break;
    }
    return bytes;
}

}  // namespace

TEST(LoaderEntries, EntriesPastTheEndSayWhyForEveryKind) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    gfx_init();
    const GlCaps caps = vt_test_full_caps();
    const std::vector<uint8_t> png = vt_png_solid(4, 10, 20, 30);
    std::string faces;
    LtEntries images;
    const char* const face_keys[] = {"xp", "xn", "yp", "yn", "zp", "zn"};
    // Each of the six faces gets its own entry, f0.png to f5.png. Only f3.png is damaged, so a
    // single bad face is enough to trigger the cube-map message.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "f" + std::to_string(i) + ".png";
        faces += std::string(face_keys[i]) + "=\"" + name + "\" ";
        images.push_back({name, png});
    }
    // The reason shared by both kinds of past-the-end damage. Each kind adds its own node line
    // after it.
    const std::string past = " cannot be read: its bytes run past the end of the package.\n";
    // A damaged entry logs unreadable. An entry renamed away logs absent. For the description
    // itself, absent is empty because nothing is logged.
    struct Kind {
        const char* what;
        std::string node;
        LtEntries entries;
        std::string entry;       // the one damaged
        std::string unreadable;  // logged when it cannot be read
        std::string absent;      // logged when it is not there
    } kinds[] = {
        {"model",
         "<Model filename=\"m\"/>",
         {{"m", vt_test_compress_entry(lt_model_block(3, 1, {0, 1, 2}))}},
         "m",
         "Entry m" + past,
         "Model m not found.\n"},
        {"bitmap",
         "<Bitmap filename=\"b.png\" texture_format=\"0\" texture_filter=\"1\"/>",
         {{"b.png", png}},
         "b.png",
         "Entry b.png" + past + "Bitmap b.png has no image.\n",
         "Bitmap b.png has no image.\n"},
        {"cube-map face", "<Cubemap name=\"c\" texture_format=\"0\" texture_filter=\"0\" " + faces + "/>", images,
         "f3.png", "Entry f3.png" + past + "Cubemap c: faces missing or of different sizes.\n",
         "Cubemap c: faces missing or of different sizes.\n"},
        {"description", "<Light name=\"l\"/>", {}, "demo.xmlz", "Entry demo.xmlz" + past, ""},
    };
    for (const Kind& k : kinds) {
        const std::string xml = lt_doc("<Resources>" + k.node + "</Resources>");
        LtEntries entries = k.entries;
        // The description goes first in the directory, so the "description" kind damages the
        // record at offset 3.
        entries.insert(entries.begin(), {"demo.xmlz", vt_test_compress_entry(xml)});
        const std::string dir = vt_test_tmpdir();
        ASSERT_TRUE(vt_test_write_package(dir + "/whole.dpk", entries));
        const std::vector<uint8_t> whole = vt_test_read_file(dir + "/whole.dpk");
        // damaged takes its bytes by value, so each damage starts from the undamaged package
        // rather than adding to the last one.
        for (Damage damage : {RUNS_PAST_END, STARTS_PAST_END, ABSENT}) {
            SCOPED_TRACE(std::string(k.what) + ", damage " + std::to_string(damage));
            ASSERT_TRUE(vt_test_write_file(dir + "/d.dpk", damaged(whole, k.entry, damage)));
            FILE* f = std::fopen((dir + "/d.dpk").c_str(), "rb");
            ASSERT_NE(f, nullptr);
            DemoLoad load = {};
            // Flushing before capture keeps lines pending from earlier loads out of this log. The
            // flush after capture brings this load's held repeats into it.
            log_flush_repeats();
            testing::internal::CaptureStdout();
            loader_open_entry(f, "demo.xmlz", &load);
            while (loader_step(f, &load, &caps, 1, 0, 1) <= 99) {}
            log_flush_repeats();
            const std::string log = testing::internal::GetCapturedStdout();
            // Only the rename takes the absent path. Both past-the-end damages must give the same
            // unreadable text.
            EXPECT_EQ(log, damage == ABSENT ? k.absent : k.unreadable);
            // The partial demo is freed on every path, including a failed expectation.
            loader_free_demo(load.root, load.demo, &caps);
            std::fclose(f);
        }
    }
    gfx_shutdown();
    vt_test_gl_close(&gl);
}

// An entry that cannot be read is read and told once for the package,
// whatever number of nodes of either description name it; each node still
// logs its own line and loads as it did (a texture name without an image,
// a cube map without faces, a model without data).
TEST(LoaderEntries, EntryThatCannotBeReadIsToldOncePerPackage) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 16, 16));
    gfx_init();
    GlCaps caps = vt_test_full_caps();
    const std::vector<uint8_t> png = vt_png_solid(4, 10, 20, 30);
    const std::string bitmap = "<Bitmap filename=\"p.png\" texture_format=\"0\" texture_filter=\"1\"/>";
    std::string cube = "<Cubemap name=\"c\" texture_format=\"0\" texture_filter=\"0\" ";
    for (const char* face : {"xp", "xn", "yp", "yn", "zp", "zn"}) cube += std::string(face) + "=\"f.png\" ";
    cube += "/>";
    // The loading screen names p.png twice and m once. The demo names p.png eight more times, m
    // three times and f.png through two cube maps. This tests that the message for an entry is
    // told once across both descriptions.
    std::string loading = bitmap + bitmap + "<Model filename=\"m\"/>", demo;
    for (int i = 0; i < 8; ++i) demo += bitmap;
    demo += "<Model filename=\"m\"/><Model filename=\"m\"/>" + cube + cube + "<Model filename=\"m\"/>";
    const LtEntries entries = {{"loading.xmlz", vt_test_compress_entry(lt_doc("<s>" + loading + "</s>"))},
                               {"demo.xmlz", vt_test_compress_entry(lt_doc("<s>" + demo + "</s>"))},
                               {"p.png", png},
                               {"f.png", png},
                               {"m", vt_test_compress_entry(lt_model_block(3, 1, {0, 1, 2}))}};
    const std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_package(dir + "/whole.dpk", entries));
    const std::vector<uint8_t> whole = vt_test_read_file(dir + "/whole.dpk");
    // told is null for ABSENT, where no "Entry" line is written. model is empty for the
    // past-the-end damages, where the model logs nothing of its own.
    struct Case {
        Damage damage;
        const char* told;   // once, for the first node that names the entry
        const char* model;  // for each Model node
    } cases[] = {
        {RUNS_PAST_END, " cannot be read: its bytes run past the end of the package.\n", ""},
        {STARTS_PAST_END, " cannot be read: its bytes run past the end of the package.\n", ""},
        {ABSENT, nullptr, "Model m not found.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::vector<uint8_t> bytes = whole;
        // All three entries are damaged together in each case. Each call takes the output of the
        // one before, so the damage adds up.
        for (const char* name : {"p.png", "f.png", "m"}) bytes = damaged(bytes, name, c.damage);
        ASSERT_TRUE(vt_test_write_file(dir + "/d.dpk", bytes));
        log_flush_repeats();
        testing::internal::CaptureStdout();
        Package package = {};
        ASSERT_EQ(loader_open_file(&package, (dir + "/d.dpk").c_str(), 1, 0, 1), 0);
        // The loading screen is stepped to the end before the demo. The expected log depends on
        // this order, because each entry is told for the first node that names it.
        while (loader_step_loading_screen(&package, &caps) <= 99) {}
        while (loader_step_demo(&package, &caps) <= 99) {}
        log_flush_repeats();
        const std::string log = testing::internal::GetCapturedStdout();
        auto told = [&](const char* name) { return c.told ? "Entry " + std::string(name) + c.told : std::string(); };
        const std::string no_image = "Bitmap p.png has no image.\n";
        const std::string no_faces = "Cubemap c: faces missing or of different sizes.\n";
        // p.png and m are told while the loading screen loads. The demo's bitmaps and models later
        // log only their own lines.
        std::string expect = told("p.png") + no_image + no_image + told("m") + c.model;
        for (int i = 0; i < 8; ++i) expect += no_image;
        // f.png is first named by the demo's first cube map, so its single "Entry" line comes just
        // before that cube map's line.
        expect += c.model + std::string(c.model) + told("f.png") + no_faces + no_faces + c.model;
        EXPECT_EQ(log, expect);
        for (Demo* d : {loader_loading_screen(&package), loader_demo(&package)}) {
            // A bitmap whose entry failed still gets a texture name, but its width stays 0. Models
            // keep a vertex count of 0 and cube maps a width of 0.
            for (uint32_t p = 1; p <= d->bitmaps->count; ++p) {
                const Bitmap* b = lt_at<Bitmap>(d->bitmaps, p);
                EXPECT_NE(b->texture, 0u);
                EXPECT_EQ(b->width, 0);
            }
            for (uint32_t p = 1; p <= d->models->count; ++p) EXPECT_EQ(lt_at<Mesh>(d->models, p)->vertex_count, 0);
            for (uint32_t p = 1; p <= d->cubemaps->count; ++p) EXPECT_EQ(lt_at<Cubemap>(d->cubemaps, p)->width, 0);
        }
        // The counts show that every node stays in its pool, even when its entry could not be
        // read.
        EXPECT_EQ(loader_loading_screen(&package)->bitmaps->count, 2);
        EXPECT_EQ(loader_demo(&package)->bitmaps->count, 8);
        EXPECT_EQ(loader_demo(&package)->models->count, 3);
        EXPECT_EQ(loader_demo(&package)->cubemaps->count, 2);
        loader_close(&package, &caps);
    }
    gfx_shutdown();
    vt_test_gl_close(&gl);
}
