// The loader's memory budget: its counting and setting, trees within a
// limit, and hostile packages that would take gigabytes, each loading within
// a lowered budget (peak resident size measured) and playing on.
#include <SDL.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "database/budget.h"
#include "database/loader/loader_util.h"
#include "loader_fixture.h"
#include "render/gfx.h"
#include "render/render.h"
#include "runtime/base/log.h"
#include "vtgl.h"
#include "vt_demo_xml.h"

namespace {

constexpr uint64_t MiB = 1ull << 20;

// The most the resident size may grow while a package loads within a budget
// of limit bytes: the budget and what the GL driver and the allocator add.
// Under AddressSanitizer every block carries guard zones and freed blocks
// wait in quarantine, so the growth says less there.
uint64_t within(uint64_t limit) {
#ifdef VT_ASAN
    return 3 * limit + 256 * MiB;
#else
    return limit + 32 * MiB;
#endif
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
uint64_t status_bytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string head = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, head.size(), head) == 0) return std::stoull(line.substr(head.size())) * 1024;
    return 0;
}

// Starts the peak resident size afresh at the present size.
bool reset_peak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// A PNG of w x h zero pixels, written by a streaming deflate so that the test
// never holds the image.
std::vector<uint8_t> zero_png(uint32_t w, uint32_t h, int comp) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(png, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        be32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<uint8_t> ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(comp == 4 ? 6 : 2), 0, 0, 0});
    chunk("IHDR", ihdr);
    std::vector<uint8_t> row(1 + static_cast<size_t>(w) * comp, 0), idat, out(1 << 16);
    z_stream z = {};
    deflateInit(&z, 9);
    for (uint32_t y = 0; y <= h; ++y) {
        z.next_in = row.data();
        z.avail_in = y < h ? static_cast<uInt>(row.size()) : 0;
        int flush = y < h ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return png;
}

// A description whose Resources section holds the given nodes, with one
// short clip of an empty scene so that the demo plays.
std::string demo_text(const std::string& nodes) {
    return "<Demo title=\"budget\" enable_texture_combiners=\"1\"><Resources>" + nodes +
           "<Scene name=\"s\"></Scene></Resources><Timeline><Track1>" + vx_clip(1, 0, 100, 0, 0, 0) +
           "</Track1></Timeline></Demo>";
}

std::string repeat(const std::string& node, int count) {
    std::string s;
    s.reserve(node.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) s += node;
    return s;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// How many times a line was logged: the lines written, and the count of the
// summing-up line of those held back.
int logged(const std::string& text, const std::string& line) {
    int n = count_of(text, line + "\n");
    const std::string more = line + " \xE2\x80\xA6 ";
    size_t at = text.find(more);
    if (at != std::string::npos) n += std::atoi(text.c_str() + at + more.size());
    return n;
}

struct Loaded {
    std::string log;
    uint64_t peak_growth;  // peak resident size over the size before loading
    Budget budget;         // as the loading left it
    int layers, effects, bitmaps_with_texture;
};

// Loads and finishes both demos of the package in dir through the front end
// within a budget of `limit` bytes, draws a few frames of the main demo, and
// closes it.
Loaded load_folder(const std::string& dir, uint64_t limit, uint8_t pbo = 1) {
    Loaded r = {};
    char old[4096];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);

    VtGl gl;
    EXPECT_TRUE(vt_test_gl_open(&gl, 64, 64));
    GlCaps caps = vt_test_full_caps();
    caps.pbo = pbo;
    ViewportRect viewport = {};
    gfx_letterbox(64, 64, 1.0f, &viewport);
    gfx_init();
    gfx_default_state(caps.fbo, 1, &viewport);
    budget_set_limit(limit);

    const uint64_t before = status_bytes("VmRSS");
    EXPECT_TRUE(reset_peak());
    log_flush_repeats();
    testing::internal::CaptureStdout();
    Package package = {};
    EXPECT_EQ(loader_open(&package, 1, 0, 1), 0);
    while (loader_step_loading_screen(&package, &caps) <= 99) {}
    loader_finish_loading_screen(&package);
    while (loader_step_demo(&package, &caps) <= 99) {}
    loader_finish_demo(&package);
    log_flush_repeats();
    Demo* demo = loader_demo(&package);
    for (uint32_t t : {0u, 40u, 99u, 1000u}) render_frame(demo, t, 64, 64, &viewport, &caps, 1);
    r.peak_growth = status_bytes("VmHWM") - before;
    r.log = testing::internal::GetCapturedStdout();
    r.budget = package.loader_state->budget;
    r.layers = static_cast<int>(demo->layers->count);
    r.effects = 0;
    for (uint32_t p = 1; p <= demo->effect2ds->count; ++p)
        if (pool_item_at<Effect2D>(p, demo->effect2ds)->width) ++r.effects;
    r.bitmaps_with_texture = 0;
    for (uint32_t p = 1; p <= demo->bitmaps->count; ++p)
        if (pool_item_at<Bitmap>(p, demo->bitmaps)->width) ++r.bitmaps_with_texture;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    loader_close(&package, &caps);
    gfx_shutdown();
    budget_set_limit(0);
    vt_test_gl_close(&gl);
    EXPECT_EQ(chdir(old), 0);
    return r;
}

Loaded load_package(const LtEntries& entries, uint64_t limit, uint8_t pbo = 1) {
    std::string dir = vt_test_tmpdir();
    EXPECT_TRUE(vt_test_write_package(dir + "/b.dpk", entries));
    return load_folder(dir, limit, pbo);
}

// A kind of texture node, as many of it as make about 100 MB of textures.
struct TextureKind {
    const char* name;
    std::string node;
    int count;
    uint8_t pbo;
};

const std::vector<TextureKind>& texture_kinds() {
    std::string faces;
    for (const char* f : {"xp", "xn", "yp", "yn", "zp", "zn"}) faces += std::string(" ") + f + "=\"c.png\"";
    auto bitmap = [](const char* file, int format, int filter) {
        return "<Bitmap filename=\"" + std::string(file) + "\" texture_format=\"" + std::to_string(format) +
               "\" texture_filter=\"" + std::to_string(filter) + "\"/>";
    };
    auto output = [](int filter) {
        return "<ProceduralTexture name=\"o\" type=\"255\" texture_filter=\"" + std::to_string(filter) +
               "\"><i>0</i></ProceduralTexture>";
    };
    static const std::vector<TextureKind> kinds = {
        {"Bitmap RGB", bitmap("p.png", 0, 1), 400, 1},
        {"Bitmap RGBA", bitmap("q.png", 1, 1), 400, 1},
        {"Bitmap RGB as RGBA", bitmap("p.png", 1, 0), 400, 1},
        {"Bitmap RGB mipmapped", bitmap("p.png", 0, 2), 160, 1},
        {"Bitmap RGBA mipmapped", bitmap("q.png", 1, 2), 160, 1},
        {"Bitmap 300x200 mipmapped", bitmap("n.png", 0, 2), 200, 1},
        {"Cubemap 128x128", "<Cubemap name=\"c\" texture_filter=\"1\"" + faces + "/>", 220, 1},
        {"Effect2D 512 RGB", "<Effect2D name=\"e\" type=\"0\"/>", 60, 1},
        {"Effect2D 512 RGB without pixel buffers", "<Effect2D name=\"e\" type=\"0\"/>", 100, 0},
        {"Effect2D 256 luminance", "<Effect2D name=\"e\" type=\"1\" resolution=\"256x256\" bpp=\"8\"/>", 300, 1},
        {"ProceduralTexture output", output(1), 200, 1},
        {"ProceduralTexture output mipmapped", output(2), 140, 1},
    };
    return kinds;
}

LtEntries texture_kind_package(const TextureKind& kind, int count) {
    return {{"loading.xmlz", vt_test_compress_entry(demo_text(""))},
            {"demo.xmlz", vt_test_compress_entry(demo_text(repeat(kind.node, count)))},
            {"p.png", zero_png(256, 256, 3)},
            {"q.png", zero_png(256, 256, 4)},
            {"n.png", zero_png(300, 200, 3)},
            {"c.png", zero_png(128, 128, 3)}};
}

}  // namespace

TEST(Budget, TakesWhatFitsAndGivesBack) {
    Budget b = {100, 0, 0};
    EXPECT_TRUE(budget_take(&b, 60));
    EXPECT_FALSE(budget_take(&b, 41));
    EXPECT_EQ(b.used, 60u);
    EXPECT_EQ(budget_room(&b), 40u);
    EXPECT_TRUE(budget_take(&b, 40));
    EXPECT_FALSE(budget_take(&b, 1));
    budget_give(&b, 70);
    EXPECT_EQ(b.used, 30u);
    EXPECT_EQ(b.peak, 100u);
    EXPECT_FALSE(budget_take(&b, UINT64_MAX));
    budget_give(&b, 1000);
    EXPECT_EQ(b.used, 0u);
    // No budget: no limit.
    EXPECT_TRUE(budget_take(nullptr, UINT64_MAX));
    EXPECT_EQ(budget_room(nullptr), UINT64_MAX);
}

// A charge is given back once whatever path ends it: released (any number
// of times), kept, kept in part, or refused.
TEST(Budget, ChargeIsGivenBackOnce) {
    struct Case {
        const char* name;
        uint64_t first, second;  // taken one after the other
        uint64_t part;           // kept with budget_charge_keep_part first
        bool keep;               // kept, then released anyway
        int releases;
        uint64_t used_after;  // of 40 held before by others
    };
    const Case cases[] = {
        {"released once", 30, 0, 0, false, 1, 40},
        {"released three times", 30, 0, 0, false, 3, 40},
        {"two takes released", 10, 20, 0, false, 2, 40},
        {"kept", 30, 0, 0, true, 2, 70},
        {"kept after two takes", 10, 20, 0, true, 1, 70},
        {"second take refused, released", 30, 31, 0, false, 1, 40},
        {"second take refused, kept", 30, 31, 0, true, 1, 70},
        {"first take refused", 61, 0, 0, false, 2, 40},
        {"part kept, the rest released", 30, 0, 12, false, 2, 52},
        {"part of two takes kept", 10, 20, 25, false, 1, 65},
        {"part past what it holds: all kept", 30, 0, 45, false, 1, 70},
        {"part kept, then the rest kept", 30, 0, 12, true, 1, 70},
        {"first take refused, part kept", 61, 0, 12, false, 1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Budget b = {100, 40, 40};
        BudgetCharge held = budget_charge(&b);
        const bool first = budget_charge_take(&held, c.first);
        EXPECT_EQ(first, c.first <= 60);
        if (c.second) {
            EXPECT_EQ(budget_charge_take(&held, c.second), c.first + c.second <= 60);
        }
        EXPECT_EQ(b.used, 40 + held.bytes);
        if (c.part) budget_charge_keep_part(&held, c.part);
        EXPECT_EQ(b.used, 40 + (first ? c.first : 0) + (first && c.first + c.second <= 60 ? c.second : 0));
        if (c.keep) budget_charge_keep(&held);
        for (int i = 0; i < c.releases; ++i) budget_charge_release(&held);
        EXPECT_EQ(b.used, c.used_after);
        EXPECT_EQ(b.peak, 40 + (first ? c.first : 0) + (first && c.first + c.second <= 60 ? c.second : 0));
        EXPECT_EQ(held.bytes, 0u);
    }
    // No budget: everything fits and nothing is counted.
    BudgetCharge free_charge = budget_charge(nullptr);
    EXPECT_TRUE(budget_charge_take(&free_charge, UINT64_MAX));
    budget_charge_release(&free_charge);
    EXPECT_EQ(free_charge.bytes, 0u);
}

// A resize counts the new size in place of the old when it fits beside the
// rest, and changes nothing when it does not.
TEST(Budget, ResizeCountsTheNewSizeInPlaceOfTheOld) {
    struct Case {
        uint64_t counted, bytes;  // of 100, with 40 held by others
        bool fits;
        uint64_t used_after;
    };
    const Case cases[] = {
        {20, 60, true, 100}, {20, 61, false, 60}, {20, 5, true, 45}, {20, 20, true, 60}, {0, 61, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counted << " -> " << c.bytes);
        Budget b = {100, 40 + c.counted, 40 + c.counted};
        uint64_t counted = c.counted;
        EXPECT_EQ(budget_resize(&b, &counted, c.bytes), c.fits);
        EXPECT_EQ(counted, c.fits ? c.bytes : c.counted);
        EXPECT_EQ(b.used, c.used_after);
    }
    uint64_t counted = 7;
    EXPECT_TRUE(budget_resize(nullptr, &counted, UINT64_MAX));
    EXPECT_EQ(counted, UINT64_MAX);
}

TEST(Budget, DefaultIsHalfTheMemoryAtMostTwoGiB) {
    uint64_t half = (static_cast<uint64_t>(SDL_GetSystemRAM()) << 20) / 2;
    const uint64_t most = sizeof(void*) == 4 ? 1ull << 30 : 2ull << 30;
    uint64_t want = half < most ? half : most;
    EXPECT_EQ(budget_default(), want);
    EXPECT_EQ(budget_limit(), want);
    budget_set_limit(5 * MiB);
    EXPECT_EQ(budget_limit(), 5 * MiB);
    EXPECT_EQ(budget_new().limit, 5 * MiB);
    budget_set_limit(0);
    EXPECT_EQ(budget_limit(), want);
    // Every package opened gets a budget of its own with the setting's limit.
    Package package = {};
    budget_set_limit(7 * MiB);
    loader_open_xml(&package, nullptr, 0, 0, 1);
    budget_set_limit(0);
    ASSERT_NE(package.loader_state, nullptr);
    EXPECT_EQ(package.loader_state->budget.limit, 7 * MiB);
    EXPECT_EQ(package.loader_state->main_demo.budget, &package.loader_state->budget);
    loader_close(&package, nullptr);
}

// A 32-bit program's default leaves room for the program in its address
// space: at most 1 GiB, on any machine.
TEST(Budget, ThirtyTwoBitDefaultIsAtMostOneGiB) {
    struct Case {
        int64_t ram_mib;
        unsigned pointer_bytes;
        uint64_t want;
    };
    const Case cases[] = {
        {16384, 8, 2ull << 30}, {16384, 4, 1ull << 30}, {1024, 4, 512 * MiB}, {2048, 4, 1ull << 30},
        {3000, 8, 1500 * MiB},  {0, 4, 1ull << 30},     {-1, 8, 2ull << 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(budget_default_for(c.ram_mib, c.pointer_bytes), c.want) << c.ram_mib << " " << c.pointer_bytes;
    EXPECT_EQ(budget_default(), budget_default_for(SDL_GetSystemRAM(), sizeof(void*)));
    if (sizeof(void*) == 4) {
        EXPECT_LE(budget_default(), 1ull << 30);
    }
}

// VT_TEST_BUDGET_MIB lowers the default for tests; it never raises it.
TEST(Budget, TestVariableOnlyLowers) {
    const uint64_t normal = budget_default();
    struct Case {
        const char* value;
        uint64_t want;
    };
    const Case cases[] = {{"64", 64 * MiB}, {"0", normal}, {"-5", normal}, {"12x", normal}, {"99999999", normal}};
    for (const Case& c : cases) {
        setenv("VT_TEST_BUDGET_MIB", c.value, 1);
        EXPECT_EQ(budget_limit(), c.want) << c.value;
    }
    budget_set_limit(5 * MiB);
    EXPECT_EQ(budget_limit(), 5 * MiB);  // a setting holds over it
    budget_set_limit(0);
    unsetenv("VT_TEST_BUDGET_MIB");
    EXPECT_EQ(budget_limit(), normal);
}

TEST(Budget, TreesWithinALimit) {
    const std::string text = "<D a=\"1\" b=\"22\"><s>" + repeat("<n x=\"y\">t</n>", 1000) + "</s></D>";
    uint64_t used = 0;
    XmlNode* whole = xml_parse_within(text.c_str(), UINT64_MAX, &used);
    ASSERT_NE(whole, nullptr);
    EXPECT_GT(used, 1000u * 100u);  // a node, a name, an attribute array and pair, a text each
    XmlNode* same = xml_parse(text.c_str());
    EXPECT_EQ(loader_child_count(same->first_child->first_child), 1000);
    EXPECT_EQ(loader_child_count(whole->first_child->first_child), 1000);
    xml_free(same);
    uint64_t exact = 0;
    XmlNode* fits = xml_parse_within(text.c_str(), used, &exact);
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(exact, used);
    xml_free(fits);
    xml_free(whole);
    uint64_t none = 77;
    EXPECT_EQ(xml_parse_within(text.c_str(), used - 1, &none), nullptr);
    EXPECT_EQ(none, 0u);
    // Later parses have no limit again.
    XmlNode* again = xml_parse(text.c_str());
    EXPECT_NE(again, nullptr);
    xml_free(again);
}

// The hostile packages: what each would take without a budget, loaded within
// a lowered one. Each ends cleanly and plays; the refused nodes load empty
// with one line each.
TEST(Budget, EffectTexturesStopAtTheBudget) {
    // 4096 Effect2D of 512 x 512 would take about 7.5 GB.
    const uint64_t limit = 96 * MiB;
    const std::string node = "<Effect2D name=\"e\" type=\"0\"/>";
    Loaded r = load_package({{"loading.xmlz", vt_test_compress_entry(demo_text(""))},
                             {"demo.xmlz", vt_test_compress_entry(demo_text(repeat(node, 4096)))}},
                            limit);
    EXPECT_GT(r.effects, 10);
    EXPECT_LT(r.effects, 60);
    EXPECT_EQ(logged(r.log, "Effect2D e: over the memory budget, loaded empty."), 4096 - r.effects);
    EXPECT_EQ(count_of(r.log, "Effect2D e: over the memory budget, loaded empty.\n"), LOG_REPEAT_LIMIT);
    EXPECT_LE(r.budget.peak, limit);
    EXPECT_LT(r.peak_growth, within(limit));
}

TEST(Budget, LayersStopAtTheBudget) {
    // 4096 noise Layers (a few KB of package) would take about 0.8 GB.
    const uint64_t limit = 64 * MiB;
    Loaded r = load_package({{"loading.xmlz", vt_test_compress_entry(demo_text(""))},
                             {"demo.xmlz", vt_test_compress_entry(demo_text(repeat("<Layer type=\"5\"/>", 4096)))}},
                            limit);
    const int refused = logged(r.log, "Layer: over the memory budget, loaded empty.");
    EXPECT_GT(refused, 3700);
    EXPECT_LT(refused, 4000);
    // A refused Layer keeps its slot while its record fits.
    EXPECT_GT(r.layers, 4096 - refused);
    EXPECT_LE(r.layers, 4096);
    EXPECT_LE(r.budget.peak, limit);
    EXPECT_LT(r.peak_growth, within(limit));
    // Finishing gave the Layers' pixels back.
    EXPECT_LT(r.budget.used, 4 * MiB);
}

TEST(Budget, OnePictureNamedByEightBitmaps) {
    // A 4096 x 4096 picture of a few tens of KB, decoded by each of eight
    // nodes, would take about 1 GB.
    const uint64_t limit = 192 * MiB;
    std::vector<uint8_t> png = zero_png(4096, 4096, 3);
    ASSERT_LT(png.size(), 300000u);
    Loaded r = load_package(
        {{"loading.xmlz", vt_test_compress_entry(demo_text(""))},
         {"demo.xmlz", vt_test_compress_entry(demo_text(
                           repeat("<Bitmap filename=\"big.png\" texture_format=\"0\" texture_filter=\"1\"/>", 8)))},
         {"big.png", png}},
        limit);
    // The picture is decoded once for all its nodes; each texture still
    // counts, so only one or two fit.
    const int refused = count_of(r.log, "Bitmap big.png: over the memory budget, loaded empty.\n");
    EXPECT_GE(r.bitmaps_with_texture, 1);
    EXPECT_GE(refused, 6);
    EXPECT_EQ(r.bitmaps_with_texture + refused, 8);
    EXPECT_LE(r.budget.peak, limit);
    EXPECT_LT(r.peak_growth, within(limit));
}

// A larger budget never loads less: a package of 300,000 entries and eight
// 512 x 512 Bitmaps loads, at each budget from 8 to 64 MiB, at least the
// Bitmaps of the budget below, and all of them from some budget on (an
// index of the whole directory, counted first when it fitted, left them no
// room at 14 MiB, where 13 had loaded them all).
TEST(Budget, LargerBudgetNeverLoadsLess) {
    const std::vector<uint8_t> png = zero_png(512, 512, 3);
    std::string nodes;
    LtEntries items = {{"loading.xmlz", vt_test_compress_entry(demo_text(""))}, {"demo.xmlz", {}}};
    for (int i = 0; i < 8; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        nodes += "<Bitmap filename=\"" + name + "\" texture_format=\"0\" texture_filter=\"1\"/>";
        items.push_back({name, png});
    }
    items[1].second = vt_test_compress_entry(demo_text(nodes));
    for (uint32_t k = 0; items.size() < 300000; ++k) items.push_back({"e" + std::to_string(k), {1}});
    const std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_package(dir + "/b.dpk", items));
    int below = 0;
    std::string table;
    // Each MiB where the index of the whole directory would have fitted
    // first, then larger steps.
    for (uint64_t mib = 8; mib <= 64; mib += mib < 16 ? 1 : 8) {
        Loaded r = load_folder(dir, mib * MiB);
        table += std::to_string(mib) + " MiB: " + std::to_string(r.bitmaps_with_texture) + "\n";
        EXPECT_GE(r.bitmaps_with_texture, below) << table;
        below = r.bitmaps_with_texture;
    }
    EXPECT_EQ(below, 8) << table;
}

TEST(Budget, TwoLargeDescriptions) {
    // Two descriptions of 16 MiB of empty elements would take over 1 GB of
    // trees before the first loading frame.
    const uint64_t limit = 96 * MiB;
    std::string body = "<D><s>" + repeat("<a/>", (16 << 20) / 4 - 4) + "</s></D>";
    ASSERT_LE(body.size(), 16u << 20);
    LtEntries entries = {{"loading.xmlz", vt_test_compress_entry(body)}, {"demo.xmlz", vt_test_compress_entry(body)}};
    body.clear();
    body.shrink_to_fit();
    Loaded r = load_package(entries, limit);
    EXPECT_EQ(count_of(r.log, "Entry loading.xmlz: over the memory budget, loaded empty.\n"), 1);
    EXPECT_EQ(count_of(r.log, "Entry demo.xmlz: over the memory budget, loaded empty.\n"), 1);
    EXPECT_LE(r.budget.peak, limit);
    EXPECT_LT(r.peak_growth, within(limit));
}

// Within the budget a large description loads whole.
TEST(Budget, DescriptionWithinTheBudgetLoads) {
    std::string nodes = repeat("<Unknown/>", 20000);
    Loaded r = load_package({{"loading.xmlz", vt_test_compress_entry(demo_text(""))},
                             {"demo.xmlz", vt_test_compress_entry(demo_text(nodes))}},
                            64 * MiB);
    EXPECT_EQ(r.log.find("over the memory budget"), std::string::npos) << r.log;
    EXPECT_GT(r.budget.used, 20000u * 64u);  // the tree stays counted with its demo
}

// The sample demo loads whole within the default budget of a machine with
// 1 GB of memory (a Raspberry Pi's), with room to spare.
TEST(Budget, SampleFitsHalfOfOneGigabyte) {
    std::vector<uint8_t> bytes = vt_test_read_file(std::string(VT_BINARY_DIR) + "/sample-play/sample.dpk");
    ASSERT_FALSE(bytes.empty());
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_file(dir + "/sample.dpk", bytes));
    Loaded r = load_folder(dir, 512 * MiB);
    EXPECT_EQ(r.log.find("over the memory budget"), std::string::npos) << r.log;
    EXPECT_LT(r.budget.peak, 64 * MiB);
}

namespace {

// One node loaded from a package within a budget of `room` bytes beyond what
// its description's tree takes; the log of its step.
// The records in a demo's pools of nodes.
uint32_t record_count(const Demo* d) {
    uint32_t n = 0;
    for (const HandlePool* p :
         {d->scenes, d->materials, d->lights, d->procedural_textures, d->layers, d->variables, d->effect2ds, d->models,
          d->bitmaps, d->genmeshes, d->vttextures, d->cubemaps, d->fonts})
        n += p->count;
    return n;
}

struct OneNode {
    FILE* file = nullptr;
    Budget budget = {};
    DemoLoad load = {};
    std::string log;

    OneNode(const std::string& node, const LtEntries& more, uint64_t room, const GlCaps* caps) {
        LtEntries entries = more;
        entries.insert(entries.begin(), {"demo.xmlz", vt_test_compress_entry(lt_doc("<s>" + node + "</s>"))});
        file = lt_open_package(entries);
        budget.limit = UINT64_MAX;
        load.budget = &budget;
        loader_open_entry(file, "demo.xmlz", &load);
        budget.limit = budget.used + room;
        log_flush_repeats();
        testing::internal::CaptureStdout();
        loader_step(file, &load, caps, 1, 0, 1);
        log = testing::internal::GetCapturedStdout();
    }
    ~OneNode() {
        loader_free_demo(load.root, load.demo, nullptr);
        if (file) std::fclose(file);
    }
};

}  // namespace

// Opening a description leaves only its tree counted: the entry and its
// text are given back whether the tree is made, the text does not inflate,
// or the budget has no room for it.
TEST(Budget, OpenedEntryLeavesOnlyItsTreeCounted) {
    const std::string text = lt_doc("<s><Unknown a=\"1\"/><Unknown/></s>");
    uint64_t tree = 0;
    XmlNode* parsed = xml_parse_within(text.c_str(), UINT64_MAX, &tree);
    ASSERT_NE(parsed, nullptr);
    xml_free(parsed);
    std::vector<uint8_t> damaged = vt_test_compress_entry(text);
    for (size_t i = 6; i < damaged.size(); ++i) damaged[i] ^= 0x5a;
    const std::vector<uint8_t> whole = vt_test_compress_entry(text);
    const uint64_t entry_cost = budget_block_bytes(whole.size());
    struct Case {
        const char* name;
        std::vector<uint8_t> entry;
        uint64_t limit;
        uint64_t used, peak;
    };
    const Case cases[] = {
        {"whole", whole, UINT64_MAX, tree, std::max(tree, entry_cost + budget_block_bytes(text.size() + 1))},
        {"does not inflate", damaged, UINT64_MAX, 0, entry_cost + budget_block_bytes(text.size() + 1)},
        {"no room for the text", whole, entry_cost + 1, 0, entry_cost},
        {"no room for the entry", whole, entry_cost - 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* file = lt_open_package({{"demo.xmlz", c.entry}});
        ASSERT_NE(file, nullptr);
        Budget budget = {c.limit, 0, 0};
        DemoLoad load = {};
        load.budget = &budget;
        loader_open_entry(file, "demo.xmlz", &load);
        EXPECT_EQ(budget.used, c.used);
        EXPECT_EQ(budget.peak, c.peak);
        loader_free_demo(load.root, load.demo, nullptr);
        std::fclose(file);
    }
}

// Every kind of node that holds memory loads empty, with its one line, when
// the budget has no room for it, and loads as usual when it has.
TEST(Budget, EveryKindLoadsEmptyPastTheBudget) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    GlCaps caps = vt_test_full_caps();
    gfx_init();
    std::vector<uint8_t> png = zero_png(8, 8, 3);
    std::string faces;
    for (const char* f : {"xp", "xn", "yp", "yn", "zp", "zn"}) faces += std::string(" ") + f + "=\"p.png\"";
    struct Case {
        const char* node;
        const char* line;
        std::function<bool(const Demo*)> loaded;
        uint64_t record;  // what its record and texture name count for
    };
    const uint64_t name = budget_texture_name_bytes();
    const Case cases[] = {
        {"<Model filename=\"m\"/>", "Model m",
         [](const Demo* d) { return pool_item_at<Mesh>(1, d->models)->mesh_data != nullptr; },
         budget_block_bytes(sizeof(Mesh))},
        {"<Layer name=\"l\" type=\"0\"/>", "Layer l",
         [](const Demo* d) { return pool_item_at<Layer>(1, d->layers)->pixels != nullptr; },
         budget_block_bytes(sizeof(Layer))},
        {"<ProceduralTexture name=\"o\" type=\"255\"><in>0</in></ProceduralTexture>", "ProceduralTexture o",
         [](const Demo* d) { return pool_item_at<ProceduralTexture>(1, d->procedural_textures)->texture != 0; },
         budget_block_bytes(sizeof(ProceduralTexture)) + name},
        {"<ProceduralTexture name=\"i\" type=\"201\"><in>0</in></ProceduralTexture>", "ProceduralTexture i",
         [](const Demo* d) {
             return pool_item_at<ProceduralTexture>(1, d->procedural_textures)->node_state == TEXNODE_READY;
         },
         budget_block_bytes(sizeof(ProceduralTexture))},
        {"<Effect2D name=\"e\" type=\"2\" resolution=\"64x64\"/>", "Effect2D e",
         [](const Demo* d) { return pool_item_at<Effect2D>(1, d->effect2ds)->width == 64; },
         budget_block_bytes(sizeof(Effect2D)) + name},
        {"<Bitmap filename=\"p.png\" texture_filter=\"2\"/>", "Bitmap p.png",
         [](const Demo* d) { return pool_item_at<Bitmap>(1, d->bitmaps)->width == 8; },
         budget_block_bytes(sizeof(Bitmap)) + name},
        {nullptr, "Cubemap c", [](const Demo* d) { return pool_item_at<Cubemap>(1, d->cubemaps)->width == 8; },
         budget_block_bytes(sizeof(Cubemap)) + name},
        {"<Genmesh name=\"w\" type=\"0\"/>", "Genmesh w",
         [](const Demo* d) { return pool_item_at<Genmesh>(1, d->genmeshes)->mesh.positions != nullptr; },
         budget_block_bytes(sizeof(Genmesh))},
        {"<Genmesh name=\"t\" type=\"4\"/>", "Genmesh t",
         [](const Demo* d) { return pool_item_at<Genmesh>(1, d->genmeshes)->state_cell != nullptr; },
         budget_block_bytes(sizeof(Genmesh))},
    };
    const std::string cube = "<Cubemap name=\"c\" texture_filter=\"1\"" + faces + "/>";
    const LtEntries more = {{"m", vt_test_compress_entry(lt_model_block(3, 1, {0, 1, 2}))}, {"p.png", png}};
    for (const Case& c : cases) {
        const std::string node = c.node ? c.node : cube;
        const std::string line = std::string(c.line) + ": over the memory budget, loaded empty.\n";
        {
            // No room for its record: the node takes no slot.
            OneNode nothing(node, more, c.record - 1, &caps);
            EXPECT_EQ(nothing.log, line) << node;
            EXPECT_EQ(record_count(nothing.load.demo), 0u) << node;
            EXPECT_LE(nothing.budget.used, nothing.budget.limit) << node;
        }
        {
            OneNode none(node, more, c.record + 64, &caps);
            EXPECT_EQ(record_count(none.load.demo), 1u) << node;
            EXPECT_EQ(none.log, line) << node;
            EXPECT_FALSE(c.loaded(none.load.demo)) << node;
            EXPECT_LE(none.budget.used, none.budget.limit) << node;
        }
        {
            OneNode room(node, more, 64ull << 20, &caps);
            EXPECT_EQ(room.log.find("over the memory budget"), std::string::npos) << node << room.log;
            EXPECT_TRUE(c.loaded(room.load.demo)) << node;
            EXPECT_GT(room.budget.used, room.budget.limit - (64ull << 20)) << node << ": counts what it holds";
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    gfx_shutdown();
    vt_test_gl_close(&gl);
}

// A Scene's objects count one by one: those past the budget are skipped
// with one line, those before it stay.
TEST(Budget, SceneKeepsTheObjectsWithinTheBudget) {
    const std::string scene = "<Scene name=\"o\">" + repeat(vx_object(0, 0, 0, 0, 0), 10) + "</Scene>";
    const uint64_t record = budget_block_bytes(sizeof(Scene)) + budget_block_bytes(sizeof(HandlePool8));
    const uint64_t object = budget_block_bytes(sizeof(SceneObject));
    struct Case {
        uint64_t room;
        uint32_t scenes, objects;
        const char* log;
    };
    const Case cases[] = {
        {record - 1, 0, 0, "Scene o: over the memory budget, loaded empty.\n"},
        {record + 3 * object + 8, 1, 3, "Scene o: over the memory budget, its other objects skipped.\n"},
        {record + 10 * object, 1, 10, ""},
    };
    for (const Case& c : cases) {
        OneNode one(scene, {}, c.room, nullptr);
        EXPECT_EQ(one.log, c.log) << c.room;
        ASSERT_EQ(one.load.demo->scenes->count, c.scenes) << c.room;
        if (c.scenes) {
            EXPECT_EQ(pool_item_at<Scene>(1, one.load.demo->scenes)->objects->count, c.objects) << c.room;
        }
        EXPECT_LE(one.budget.used, one.budget.limit);
    }
}

// A refused ProceduralTexture leaves the graph: the node that lists it as an
// output still runs, and the refused one gets no image.
TEST(Budget, RefusedGraphNodeIsNeverEvaluated) {
    VtGl gl;
    ASSERT_TRUE(vt_test_gl_open(&gl, 32, 32));
    gfx_init();
    const std::string graph =
        "<ProceduralTexture name=\"a\" type=\"201\"><in>0</in><output>2</output><output>3</output></ProceduralTexture>"
        "<ProceduralTexture name=\"b\" type=\"201\"><in>1</in></ProceduralTexture>"
        "<ProceduralTexture name=\"c\" type=\"201\"><in>1</in></ProceduralTexture>";
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(
        vt_test_write_package(dir + "/g.dpk", {{"demo.xmlz", vt_test_compress_entry(lt_doc("<s>" + graph + "</s>"))}}));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Room for the tree and two of the three nodes.
    Package package = {};
    budget_set_limit(UINT64_MAX / 2);
    ASSERT_EQ(loader_open(&package, 1, 1, 1), 0);
    budget_set_limit(0);
    Budget* budget = &package.loader_state->budget;
    budget->limit =
        budget->used + 3 * budget_block_bytes(sizeof(ProceduralTexture)) + 2 * budget_generated_image_bytes() + 100;
    log_flush_repeats();
    testing::internal::CaptureStdout();
    while (loader_step_demo(&package, nullptr) <= 99) {}
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ProceduralTexture c: over the memory budget, loaded empty.\n");
    loader_finish_demo(&package);
    const Demo* d = loader_demo(&package);
    const ProceduralTexture* a = pool_item_at<ProceduralTexture>(1, d->procedural_textures);
    const ProceduralTexture* b = pool_item_at<ProceduralTexture>(2, d->procedural_textures);
    const ProceduralTexture* c = pool_item_at<ProceduralTexture>(3, d->procedural_textures);
    ASSERT_NE(b->pixels, nullptr);  // kept: the loader was opened with keep_pixels
    EXPECT_EQ(b->pixels[0], 0);     // inverted twice
    EXPECT_EQ(a->output_count, 1);
    EXPECT_EQ(c->pixels, nullptr);
    EXPECT_LE(budget->used, budget->limit);
    loader_close(&package, nullptr);
    gfx_shutdown();
    vt_test_gl_close(&gl);
    EXPECT_EQ(chdir(old), 0);
}

// Kinds of node that share a line's format are held back and summed up each
// on its own: Lights and Variables past their pools ("%s: no free slot"),
// Layers and two dozen unnamed Effect2D nodes past the budget ("%s: over the
// memory budget"). Each kind writes its first lines, then one summing-up
// line with its own count and its own last line.
TEST(LoaderBudget, EachKindHeldBackIsSummedUp) {
    const int lights = POOL_CAPACITY + 30, variables = POOL_CAPACITY + 25, layers = 200, effects = 24;
    const std::string nodes = repeat("<Light name=\"l\"/>", lights) +
                              repeat("<Variable name=\"v\" type=\"0\" loop_type=\"0\"/>", variables) +
                              repeat("<Layer type=\"5\"/>", layers) + repeat("<Effect2D type=\"0\"/>", effects);
    Loaded r = load_package({{"loading.xmlz", vt_test_compress_entry(demo_text(""))},
                             {"demo.xmlz", vt_test_compress_entry(demo_text(nodes))}},
                            16 * MiB);
    EXPECT_EQ(r.effects, 0);
    const std::string more = " \xE2\x80\xA6 ";
    struct Held {
        std::string line;
        int count;  // lines of the kind in all; 0: some past the limit
    } held[] = {
        {"Light: no free slot, node skipped.", lights - POOL_CAPACITY},
        {"Variable: no free slot, node skipped.", variables - POOL_CAPACITY},
        {"Layer: over the memory budget, loaded empty.", 0},
        {"Effect2D: over the memory budget, loaded empty.", effects},
    };
    for (const Held& h : held) {
        EXPECT_EQ(count_of(r.log, h.line + "\n"), LOG_REPEAT_LIMIT) << h.line;
        EXPECT_EQ(count_of(r.log, h.line + more), 1) << h.line;
        if (h.count)
            EXPECT_EQ(logged(r.log, h.line), h.count) << h.line;
        else
            EXPECT_GT(logged(r.log, h.line), LOG_REPEAT_LIMIT) << h.line;
    }
    EXPECT_NE(r.log.find("Effect2D: over the memory budget, loaded empty. \xE2\x80\xA6 4 more like this.\n"),
              std::string::npos)
        << r.log.substr(0, 4000);
    EXPECT_LT(r.log.size(), 100000u);
}

// A package that makes every line it can as long as it can, many times over
// and for several kinds, still logs well under 100 KB, each kind held back
// summed up: long names of entries it lacks, of entries it holds past its
// end and of entries that are no images.
TEST(LoaderBudget, LongLinesOfEveryKindCannotFloodTheLog) {
    const std::string tail(3000, 'x');
    const std::string past = "p" + tail, junk = "j" + tail, lacking = "l" + tail;
    std::string faces_past, faces_junk;
    for (const char* f : {"xp", "xn", "yp", "yn", "zp", "zn"}) {
        faces_past += std::string(f) + "=\"" + past + "\" ";
        faces_junk += std::string(f) + "=\"" + junk + "\" ";
    }
    const std::string nodes =
        repeat("<Model filename=\"" + lacking + "\"/>", 30) + repeat("<Model filename=\"" + past + "\"/>", 30) +
        repeat("<Bitmap filename=\"" + past + "\"/>", 30) + repeat("<Bitmap filename=\"" + junk + "\"/>", 30) +
        repeat("<Cubemap name=\"c\" " + faces_past + "/>", 30) + repeat("<Cubemap name=\"c\" " + faces_junk + "/>", 30);
    const std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_package(dir + "/b.dpk", {{"loading.xmlz", vt_test_compress_entry(demo_text(""))},
                                                       {"demo.xmlz", vt_test_compress_entry(demo_text(nodes))},
                                                       {past.substr(0, 32), {1, 2, 3}},
                                                       {junk.substr(0, 32), {1, 2, 3}}}));
    std::vector<uint8_t> bytes = vt_test_read_file(dir + "/b.dpk");
    bytes[3 + 2 * 40 + 36] = 0x7f;  // the third entry ends 2 GB on
    ASSERT_TRUE(vt_test_write_file(dir + "/b.dpk", bytes));
    Loaded r = load_folder(dir, 256 * MiB);
    EXPECT_LT(r.log.size(), 100000u);
    const std::string more = " \xE2\x80\xA6 ";
    for (const std::string& line :
         {"Model " + lacking.substr(0, 100), "Entry " + past.substr(0, 100), "Image " + junk.substr(0, 100),
          std::string("Bitmap ") + past.substr(0, 31) + " has no image.",
          std::string("Cubemap c: faces missing or of different sizes.")})
        EXPECT_NE(r.log.find(line), std::string::npos) << line;
    // The entry past its end is read and told once for all its nodes.
    EXPECT_EQ(count_of(r.log, "Entry " + past.substr(0, 100)), 1);
    // Each kind of line with a long name, and the Bitmap and Cubemap lines
    // of the nodes, summed up; the undecodable image's for each kind.
    int summaries = 0;
    for (size_t at = r.log.find(more); at != std::string::npos; at = r.log.find(more, at + 1)) ++summaries;
    EXPECT_GE(summaries, 6) << r.log.substr(0, 2000);
    EXPECT_EQ(count_of(r.log, " more like this (Bitmap nodes).\n"), 1);
    EXPECT_EQ(count_of(r.log, " more like this (Cubemap nodes).\n"), 1);
}

// One kind of texture loaded in a process of its own (VT_TEXTURE_KIND, its
// index): what the process came to hold and what the budget counted.
TEST(BudgetDriver, DISABLED_OneKindOfTexture) {
    const char* which = std::getenv("VT_TEXTURE_KIND");
    ASSERT_NE(which, nullptr);
    const size_t index = static_cast<size_t>(std::atoi(which));
    ASSERT_LT(index, texture_kinds().size());
    const TextureKind& kind = texture_kinds()[index];
    // Two nodes first: what the driver makes once (its code paged in, its
    // first programs) is not counted per node.
    load_package(texture_kind_package(kind, 2), 1ull << 30, kind.pbo);
    Loaded r = load_package(texture_kind_package(kind, kind.count), 1ull << 30, kind.pbo);
    EXPECT_EQ(r.log.find("over the memory budget"), std::string::npos) << r.log;
    std::printf("held %llu counted %llu\n", static_cast<unsigned long long>(r.peak_growth),
                static_cast<unsigned long long>(r.budget.peak));
}

// What the GL driver and the allocator hold for each kind of texture, in the
// loader's order of calls, measured over a hundred or more nodes in a fresh
// process (the peak resident size over loading, finishing and a few frames):
// never more than the budget counts for them, besides a fixed part (the
// loader's pools, the first frames' programs).
TEST(BudgetDriver, EachKindOfTextureHoldsNoMoreThanItCounts) {
#ifdef VT_ASAN
    GTEST_SKIP() << "the sanitizers' allocator holds more for every block";
#endif
    if (std::string(VT_TEST_EMULATOR).size()) GTEST_SKIP() << "measured on the native program's driver";
    constexpr uint64_t kFixed = 6 * MiB;
    for (size_t i = 0; i < texture_kinds().size(); ++i) {
        const TextureKind& kind = texture_kinds()[i];
        SCOPED_TRACE(kind.name);
        std::string output;
        ASSERT_EQ(vt_test_rerun_self("BudgetDriver.DISABLED_OneKindOfTexture", {"VT_TEXTURE_KIND=" + std::to_string(i)},
                                     &output),
                  0)
            << output;
        unsigned long long held = 0, counted = 0;
        const size_t at = output.find("held ");
        ASSERT_NE(at, std::string::npos) << output;
        ASSERT_EQ(std::sscanf(output.c_str() + at, "held %llu counted %llu", &held, &counted), 2) << output;
        // Most of it is the textures: the comparison says something.
        EXPECT_GT(counted, 48 * MiB);
        EXPECT_LE(held, counted + kFixed) << kind.count << " nodes: " << (held >> 10) / kind.count
                                          << " KB held a node, " << (counted >> 10) / kind.count << " KB counted";
        std::printf("%-40s %5llu KB held a node, %5llu KB counted\n", kind.name, (held >> 10) / kind.count,
                    (counted >> 10) / kind.count);
    }
}
