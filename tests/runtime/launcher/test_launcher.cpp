// Settings window without a window: event tables and the codes and settings
// they give, the composed pixels, the artwork checks at start-up.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/launcher/launcher_internal.h"
#include "runtime/launcher/launcher_art.h"
#include "vt_test.h"

#include <stb_image_write.h>

namespace {

// Window size in pixels; the target holds W * H pixels of 3 bytes, and launcher_width and
// launcher_height must agree with it.
constexpr int W = 460;
constexpr int H = 384;

// The one RGB buffer that every test hands to launcher_init; tests refill it before comparing,
// since the launcher draws into it until launcher_free.
std::vector<uint8_t> target(W* H * 3);

// Builds an input event; a release or a quit needs no position, so x and y default to 0.
InputEvent ev(uint8_t kind, int x = 0, int y = 0) { return InputEvent{kind, x, y}; }

// Callback for stbi_write_png_to_func: appends each chunk of encoded bytes to the vector passed as
// context.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), (uint8_t*)data, (uint8_t*)data + size);
}

// Encodes a one-channel PNG whose pixel (x, y) is f(x, y), with rows w bytes long.
std::vector<uint8_t> grey_png(int w, int h, const std::function<uint8_t(int, int)>& f) {
    std::vector<uint8_t> pixels(w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) pixels[y * w + x] = f(x, y);
    std::vector<uint8_t> out;
    stbi_write_png_to_func(append_bytes, &out, w, h, 1, pixels.data(), w);
    return out;
}

// Test backgrounds are RGB PNG files: the decoder takes any format it knows,
// and PNG keeps the values exact.
std::vector<uint8_t> rgb_png(int w, int h, const std::function<uint8_t(int, int, int)>& f) {
    // Channel c of pixel (x, y) is f(x, y, c), stored interleaved with rows of w * 3 bytes.
    std::vector<uint8_t> pixels(w * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++) pixels[(y * w + x) * 3 + c] = f(x, y, c);
    std::vector<uint8_t> out;
    stbi_write_png_to_func(append_bytes, &out, w, h, 3, pixels.data(), w * 3);
    return out;
}

std::vector<uint8_t> copy_of(const LauncherImage& image) {
    return std::vector<uint8_t>(image.data, image.data + image.size);
}

// A full set of encoded images kept alive next to the LauncherArt that
// points into it; starts as a copy of the compiled-in artwork.
struct ArtSet {
    // Eight images in the order LauncherArt holds them from background on; the constructor and
    // get() step through &background as an array of eight LauncherImage members.
    std::vector<uint8_t> bytes[8];
    LauncherArt art;

    ArtSet() {
        const LauncherImage* src = &launcher_art.background;
        for (int i = 0; i < 8; i++) bytes[i] = copy_of(src[i]);
    }
    std::vector<uint8_t>& operator[](int i) { return bytes[i]; }
    // Rebuilds the pointers on every call, because replacing an image through operator[] after
    // construction changes where the vector's bytes live.
    const LauncherArt* get() {
        LauncherImage* dst = &art.background;
        for (int i = 0; i < 8; i++) dst[i] = LauncherImage{bytes[i].data(), (uint32_t)bytes[i].size()};
        return &art;
    }
};

// Slot indices into ArtSet, in the same order as the images.
enum { BACKGROUND, SHADE, LABELS, RESOLUTION_FRAME, ASPECT_FRAME, RENDERER_FRAME, TICK, HIGHLIGHT };

// Plain art: black background, every sprite solid 255, so a redraw shows
// exactly which sprites are drawn where (255 * 0.7 on 0 is 178).
ArtSet solid_sprites() {
    // Each sprite has the size the launcher checks at start-up, as listed in
    // CompiledInImagesHaveTheirSizesAndChannels.
    ArtSet set;
    set[BACKGROUND] = rgb_png(W, H, [](int, int, int) { return 0; });
    // A shade of 255 keeps the black background at 0, since 0 * 255 / 256 is 0.
    set[SHADE] = grey_png(W, H, [](int, int) { return 255; });
    set[LABELS] = grey_png(W, H, [](int, int) { return 0; });
    set[RESOLUTION_FRAME] = grey_png(161, 29, [](int, int) { return 255; });
    set[ASPECT_FRAME] = grey_png(81, 28, [](int, int) { return 255; });
    set[RENDERER_FRAME] = grey_png(230, 29, [](int, int) { return 255; });
    set[TICK] = grey_png(15, 15, [](int, int) { return 255; });
    set[HIGHLIGHT] = grey_png(245, 60, [](int, int) { return 255; });
    return set;
}

struct Rect {
    int x, y, w, h;
};

// The buffer expected of solid_sprites() art with the given sprites drawn.
std::vector<uint8_t> expected_sprites(const std::vector<Rect>& rects) {
    // Everything outside the listed rectangles is 0: black background, shade 255 and labels 0.
    std::vector<uint8_t> out(W * H * 3, 0);
    for (const Rect& r : rects)
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++)
                for (int c = 0; c < 3; c++) out[(y * W + x) * 3 + c] = 178;
    return out;
}

// Top of each of the twelve resolution entries, measured below the list's top edge at y 8. Entry i
// takes rows 8 + offset + 1 through the next entry's 8 + offset, so entry 1 takes rows 35 to 65
// and entry 11 takes rows 347 to 375.
const uint16_t kResolutionOffsets[12] = {0, 26, 57, 88, 120, 151, 181, 213, 244, 275, 306, 338};

class Launcher : public ::testing::Test {
protected:
    // Each test starts from a zeroed target, the compiled-in art and one redraw, so the target
    // holds the default image.
    void SetUp() override {
        std::fill(target.begin(), target.end(), 0);
        ASSERT_EQ(launcher_init(target.data()), 0);
        ASSERT_EQ(launcher_handle_event(ev(INPUT_REDRAW)), LAUNCHER_PRESENT);
    }
    void TearDown() override { launcher_free(); }
};

// Uses solid_sprites() art. The target is filled with 0x55 before init, so any pixel the first
// redraw fails to paint differs from the expected buffer.
class LauncherSolid : public ::testing::Test {
protected:
    ArtSet set = solid_sprites();
    void SetUp() override {
        std::fill(target.begin(), target.end(), 0x55);
        ASSERT_EQ(launcher_init_art(target.data(), set.get()), 0);
        ASSERT_EQ(launcher_handle_event(ev(INPUT_REDRAW)), LAUNCHER_PRESENT);
    }
    void TearDown() override { launcher_free(); }
};

// ---------------------------------------------------------------- settings

TEST(LauncherSize, Is460By384) {
    EXPECT_EQ(launcher_width(), 460);
    EXPECT_EQ(launcher_height(), 384);
}

// The defaults equal the first resolution entry, 0 by 0 with aspect 0, and every flag is set.
TEST_F(Launcher, DefaultsLeaveSizeAndAspectOpenWithAllFlags) {
    VideoSettings s = launcher_get_settings();
    EXPECT_EQ(s.width, 0u);
    EXPECT_EQ(s.height, 0u);
    EXPECT_EQ(s.aspect, 0.0f);
    EXPECT_EQ(s.flags, VIDEO_GLSL | VIDEO_FULLSCREEN | VIDEO_ANTIALIAS | VIDEO_MUSIC | VIDEO_VBO);
    // The table below pins each bit. Turning fullscreen off gives 0x1D, so fullscreen is 0x02;
    // antialiasing is 0x04, music 0x08 and VBO 0x10, and choosing texture combiners clears 0x01,
    // GLSL.
    EXPECT_EQ(s.flags, 0x1F);
}

// One event and the code launcher_handle_event must return for it.
struct Step {
    uint8_t kind;
    int x, y;
    int code;
};

// A named sequence of steps and the settings expected after the last one.
struct EventCase {
    const char* name;
    std::vector<Step> steps;
    uint32_t width, height;
    float aspect;
    uint8_t flags;
};

constexpr uint8_t HELD = INPUT_BUTTON_HELD;
constexpr uint8_t UP = INPUT_BUTTON_RELEASED;
constexpr int IDLE = LAUNCHER_IDLE;
constexpr int PRESENT = LAUNCHER_PRESENT;
constexpr int START = LAUNCHER_START;
const float kAspect43 = 4.0f / 3.0f;
const float kAspect169 = 16.0f / 9.0f;

// Each case starts from launcher_init and a redraw. A switch's hit area is its 15x15 tick
// rectangle with both edges inclusive, so the fullscreen tick at (282, 13) answers from x 282 to
// 297 and y 13 to 28. A switch toggles only on a press that starts on it. The lists follow the
// held pointer across entries and even into another list. The start button lights on press and
// returns START on release while it is lit.
const std::vector<EventCase> kEventCases = {
    // Switches: one toggle per press, inclusive edges, first hit wins.
    {"fullscreen held many times toggles once",
     {{HELD, 290, 20, PRESENT},
      {HELD, 290, 20, IDLE},
      {HELD, 290, 20, IDLE},
      {HELD, 290, 20, IDLE},
      {UP, 290, 20, IDLE}},
     0,
     0,
     0.0f,
     0x1D},
    {"fullscreen twice toggles back",
     {{HELD, 290, 20, PRESENT}, {UP, 290, 20, IDLE}, {HELD, 290, 20, PRESENT}, {UP, 290, 20, IDLE}},
     0,
     0,
     0.0f,
     0x1F},
    {"fullscreen bottom-right corner", {{HELD, 297, 28, PRESENT}}, 0, 0, 0.0f, 0x1D},
    {"fullscreen top-left corner", {{HELD, 282, 13, PRESENT}}, 0, 0, 0.0f, 0x1D},
    {"right of fullscreen", {{HELD, 298, 28, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"left of fullscreen", {{HELD, 281, 20, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"above fullscreen", {{HELD, 290, 12, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"antialiasing", {{HELD, 290, 50, PRESENT}}, 0, 0, 0.0f, 0x1B},
    {"antialiasing bottom edge", {{HELD, 282, 59, PRESENT}}, 0, 0, 0.0f, 0x1B},
    {"below antialiasing", {{HELD, 282, 60, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"music far corner", {{HELD, 298, 90, PRESENT}}, 0, 0, 0.0f, 0x17},
    {"left of music", {{HELD, 282, 80, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"vbo support", {{HELD, 283, 106, PRESENT}}, 0, 0, 0.0f, 0x0F},
    {"vbo support far corner", {{HELD, 298, 121, PRESENT}}, 0, 0, 0.0f, 0x0F},
    {"below vbo support", {{HELD, 290, 122, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"all four switches off",
     {{HELD, 290, 20, PRESENT},
      {UP, 0, 0, IDLE},
      {HELD, 290, 50, PRESENT},
      {UP, 0, 0, IDLE},
      {HELD, 290, 80, PRESENT},
      {UP, 0, 0, IDLE},
      {HELD, 290, 110, PRESENT},
      {UP, 0, 0, IDLE}},
     0,
     0,
     0.0f,
     0x01},
    {"dragging onto another switch does not toggle it",
     {{HELD, 290, 20, PRESENT}, {HELD, 290, 50, IDLE}, {HELD, 290, 80, IDLE}},
     0,
     0,
     0.0f,
     0x1D},
    {"press elsewhere then drag onto a switch", {{HELD, 350, 160, IDLE}, {HELD, 290, 20, IDLE}}, 0, 0, 0.0f, 0x1F},

    // Resolution list: selection follows the held pointer.
    {"640x480", {{HELD, 100, 40, PRESENT}}, 640, 480, 640.0f / 480.0f, 0x1F},
    {"drag 640x480 to 800x600", {{HELD, 100, 40, PRESENT}, {HELD, 100, 70, PRESENT}}, 800, 600, 800.0f / 600.0f, 0x1F},
    {"same entry again is idle", {{HELD, 100, 40, PRESENT}, {HELD, 100, 41, IDLE}}, 640, 480, 640.0f / 480.0f, 0x1F},
    {"1280x720 with auto aspect", {{HELD, 100, 130, PRESENT}}, 1280, 720, kAspect169, 0x1F},
    {"last entry on the bottom row", {{HELD, 100, 375, PRESENT}}, 3840, 2160, 3840.0f / 2160.0f, 0x1F},
    {"last entry right edge", {{HELD, 169, 375, PRESENT}}, 3840, 2160, 3840.0f / 2160.0f, 0x1F},
    {"below the list", {{HELD, 100, 376, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"right of the list", {{HELD, 170, 375, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"left of the list", {{HELD, 7, 100, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"top row hits no entry", {{HELD, 100, 8, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"dragging onto the top row keeps the entry",
     {{HELD, 100, 40, PRESENT}, {HELD, 100, 8, IDLE}},
     640,
     480,
     640.0f / 480.0f,
     0x1F},
    {"back to current resolution", {{HELD, 100, 40, PRESENT}, {HELD, 100, 9, PRESENT}}, 0, 0, 0.0f, 0x1F},
    {"entry boundary row stays above", {{HELD, 100, 34, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"entry boundary row plus one", {{HELD, 100, 35, PRESENT}}, 640, 480, 640.0f / 480.0f, 0x1F},
    {"1920x1080", {{HELD, 50, 290, PRESENT}}, 1920, 1080, kAspect169, 0x1F},

    // Aspect list.
    {"4:3", {{HELD, 200, 40, PRESENT}}, 0, 0, kAspect43, 0x1F},
    {"16:9", {{HELD, 200, 70, PRESENT}}, 0, 0, kAspect169, 0x1F},
    {"16:10 at the far corner", {{HELD, 263, 128, PRESENT}}, 0, 0, 1.6f, 0x1F},
    {"right of the aspect list", {{HELD, 264, 128, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"below the aspect list", {{HELD, 200, 129, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"aspect top row", {{HELD, 182, 8, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"4:3 whatever the mode",
     {{HELD, 100, 290, PRESENT}, {UP, 0, 0, IDLE}, {HELD, 200, 40, PRESENT}},
     1920,
     1080,
     kAspect43,
     0x1F},
    {"1280x720 then 16:10",
     {{HELD, 100, 130, PRESENT}, {UP, 0, 0, IDLE}, {HELD, 220, 120, PRESENT}},
     1280,
     720,
     1.6f,
     0x1F},
    {"drag across lists", {{HELD, 100, 40, PRESENT}, {HELD, 200, 70, PRESENT}}, 640, 480, kAspect169, 0x1F},

    // Renderer list.
    {"texture combiners", {{HELD, 250, 320, PRESENT}}, 0, 0, 0.0f, 0x1E},
    {"combiners lower edge", {{HELD, 206, 346, PRESENT}}, 0, 0, 0.0f, 0x1E},
    {"glsl is already chosen", {{HELD, 206, 347, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"glsl far corner after combiners", {{HELD, 250, 320, PRESENT}, {HELD, 436, 375, PRESENT}}, 0, 0, 0.0f, 0x1F},
    {"renderer top row", {{HELD, 300, 315, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"right of the renderer list", {{HELD, 437, 330, IDLE}}, 0, 0, 0.0f, 0x1F},

    // Start button.
    {"press and release start", {{HELD, 300, 210, PRESENT}, {UP, 300, 210, START}}, 0, 0, 0.0f, 0x1F},
    {"start held many times",
     {{HELD, 300, 210, PRESENT}, {HELD, 300, 211, IDLE}, {HELD, 440, 240, IDLE}, {UP, 0, 0, START}},
     0,
     0,
     0.0f,
     0x1F},
    {"start top-left corner", {{HELD, 197, 188, PRESENT}, {UP, 0, 0, START}}, 0, 0, 0.0f, 0x1F},
    {"start bottom-right corner", {{HELD, 442, 248, PRESENT}, {UP, 0, 0, START}}, 0, 0, 0.0f, 0x1F},
    {"right of start", {{HELD, 443, 248, IDLE}, {UP, 0, 0, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"above start", {{HELD, 300, 187, IDLE}, {UP, 0, 0, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"drag out unlights and does not relight",
     {{HELD, 300, 210, PRESENT}, {HELD, 300, 150, PRESENT}, {HELD, 300, 210, IDLE}, {UP, 300, 210, IDLE}},
     0,
     0,
     0.0f,
     0x1F},
    {"drag out into a list unlights first",
     {{HELD, 300, 210, PRESENT}, {HELD, 100, 40, PRESENT}, {HELD, 100, 40, PRESENT}, {UP, 0, 0, IDLE}},
     640,
     480,
     640.0f / 480.0f,
     0x1F},
    {"drag out onto a switch does not toggle it",
     {{HELD, 300, 210, PRESENT}, {HELD, 290, 20, PRESENT}, {HELD, 290, 20, IDLE}, {UP, 0, 0, IDLE}},
     0,
     0,
     0.0f,
     0x1F},
    {"a new press elsewhere unlights the lit button",
     {{HELD, 300, 210, PRESENT},
      {UP, 0, 0, START},
      {HELD, 100, 40, PRESENT},
      {HELD, 100, 40, PRESENT},
      {UP, 0, 0, IDLE}},
     640,
     480,
     640.0f / 480.0f,
     0x1F},
    {"a new press on the lit button",
     {{HELD, 300, 210, PRESENT}, {UP, 0, 0, START}, {HELD, 300, 210, IDLE}, {UP, 0, 0, START}},
     0,
     0,
     0.0f,
     0x1F},
    {"drag into start does not light it",
     {{HELD, 350, 160, IDLE}, {HELD, 300, 210, IDLE}, {UP, 0, 0, IDLE}},
     0,
     0,
     0.0f,
     0x1F},
    {"a switch press while lit keeps the light",
     {{HELD, 300, 210, PRESENT}, {UP, 0, 0, START}, {HELD, 290, 20, PRESENT}, {UP, 0, 0, START}},
     0,
     0,
     0.0f,
     0x1D},

    // Other kinds.
    {"quit", {{INPUT_QUIT, 0, 0, LAUNCHER_QUIT}}, 0, 0, 0.0f, 0x1F},
    {"nothing", {{INPUT_NONE, 290, 20, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"unknown kind", {{9, 290, 20, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"exposed", {{INPUT_EXPOSED, 0, 0, PRESENT}}, 0, 0, 0.0f, 0x1F},
    {"redraw", {{INPUT_REDRAW, 0, 0, PRESENT}}, 0, 0, 0.0f, 0x1F},
    {"release with nothing lit", {{UP, 300, 210, IDLE}}, 0, 0, 0.0f, 0x1F},
    {"release clears the latch",
     {{HELD, 350, 160, IDLE}, {UP, 0, 0, IDLE}, {HELD, 290, 20, PRESENT}},
     0,
     0,
     0.0f,
     0x1D},
};

// A fresh launcher_init per case keeps one case's state out of the next, and launcher_free closes
// each case.
TEST(LauncherEvents, TableOfPresses) {
    for (const EventCase& c : kEventCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(launcher_init(target.data()), 0);
        ASSERT_EQ(launcher_handle_event(ev(INPUT_REDRAW)), LAUNCHER_PRESENT);
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step& s = c.steps[i];
            EXPECT_EQ(launcher_handle_event(ev(s.kind, s.x, s.y)), s.code) << "step " << i;
        }
        VideoSettings got = launcher_get_settings();
        EXPECT_EQ(got.width, c.width);
        EXPECT_EQ(got.height, c.height);
        // Aspect is compared for exact float equality with values the table computes in single
        // precision.
        EXPECT_EQ(got.aspect, c.aspect);
        EXPECT_EQ(got.flags, c.flags);
        launcher_free();
    }
}

TEST(LauncherEvents, EveryResolutionEntry) {
    // Expected width and height of entries 0 to 11; entry 0 is 0 by 0.
    const uint32_t modes[12][2] = {{0, 0},      {640, 480},  {800, 600},   {1024, 768},  {1280, 720},  {1280, 1024},
                                   {1440, 900}, {1600, 900}, {1600, 1200}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    ASSERT_EQ(launcher_init(target.data()), 0);
    // Walk down and up the list with the button held: one row below each
    // entry's offset picks it.
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < 12; k++) {
            // The first pass visits entries 1 to 11 and then 0, the second goes from 11 down to 0.
            // Each step therefore changes the selection and returns PRESENT; starting at entry 0,
            // already chosen after init, would be idle.
            int i = pass == 0 ? (k + 1) % 12 : 11 - k;
            // One row below the entry's top: entry 1, at offset 26, gives y 35.
            int y = 8 + kResolutionOffsets[i] + 1;
            int code = launcher_handle_event(ev(HELD, 60, y));
            SCOPED_TRACE(i);
            VideoSettings s = launcher_get_settings();
            EXPECT_EQ(s.width, modes[i][0]);
            EXPECT_EQ(s.height, modes[i][1]);
            // Entry 0 expects aspect 0; the others expect width / height in float, so 1280x720
            // gives 16/9.
            float aspect = modes[i][1] ? (float)modes[i][0] / (float)modes[i][1] : 0.0f;
            EXPECT_EQ(s.aspect, aspect);
            EXPECT_EQ(code, PRESENT);
            // The row of the offset itself still belongs to the entry above.
            if (i > 0) {
                // Row 8 + offset belongs to entry i - 1, so moving there changes the selection and
                // moving back changes it again; both steps return PRESENT.
                EXPECT_EQ(launcher_handle_event(ev(HELD, 60, 8 + kResolutionOffsets[i])), PRESENT);
                EXPECT_EQ(launcher_handle_event(ev(HELD, 60, y)), PRESENT);
            }
        }
    }
    launcher_free();
}

TEST(LauncherEvents, AspectValuesAreSinglePrecision) {
    const struct {
        int y;
        float aspect;
    } cases[] = {{39, 1.3333334f}, {70, 1.7777778f}, {101, 1.6f}};
    for (const auto& c : cases) {
        ASSERT_EQ(launcher_init(target.data()), 0);
        ASSERT_EQ(launcher_handle_event(ev(HELD, 220, c.y)), PRESENT);
        EXPECT_EQ(launcher_get_settings().aspect, c.aspect) << c.y;
        launcher_free();
    }
    ASSERT_EQ(launcher_init(target.data()), 0);
    // 1280x720 with the aspect left at entry 0 gives the same float as the 16:9 entry.
    ASSERT_EQ(launcher_handle_event(ev(HELD, 100, 130)), PRESENT);
    EXPECT_EQ(launcher_get_settings().aspect, 1.7777778f);
    launcher_free();
}

// A fresh process: before launcher_init there is no target and a zero state.
TEST(LauncherNoTarget, DISABLED_BeforeInit) {
    VideoSettings s = launcher_get_settings();
    EXPECT_EQ(s.width, 0u);
    EXPECT_EQ(s.height, 0u);
    EXPECT_EQ(s.aspect, 0.0f);
    EXPECT_EQ(s.flags, 0);
    for (uint8_t kind = 0; kind < 6; kind++) EXPECT_EQ(launcher_handle_event(ev(kind, 300, 210)), 0) << (int)kind;
    EXPECT_EQ(launcher_get_settings().flags, 0);
    launcher_redraw();
    launcher_free();
}

TEST(LauncherNoTarget, BeforeInitEverythingIsZero) {
    std::string output;
    // Reruns the disabled test above in a child process, whose exit status must be 0.
    EXPECT_EQ(vt_test_rerun_self("LauncherNoTarget.DISABLED_BeforeInit", {}, &output), 0) << output;
}

// After launcher_free every kind from 0 to 5 returns 0, and a redraw leaves the 0x33 buffer as it
// was.
TEST(LauncherNoTarget, AfterFreeNoEventIsHandled) {
    ASSERT_EQ(launcher_init(target.data()), 0);
    launcher_free();
    std::vector<uint8_t> before(W * H * 3, 0x33);
    target = before;
    for (uint8_t kind = 0; kind < 6; kind++) EXPECT_EQ(launcher_handle_event(ev(kind, 300, 210)), 0) << (int)kind;
    launcher_redraw();
    EXPECT_TRUE(target == before);
}

// ------------------------------------------------------------------ pixels

TEST(LauncherPixels, InitDrawsNothingUntilTheFirstRedraw) {
    std::vector<uint8_t> before(W * H * 3, 0x5A);
    target = before;
    ASSERT_EQ(launcher_init(target.data()), 0);
    EXPECT_TRUE(target == before);
    EXPECT_EQ(launcher_handle_event(ev(INPUT_REDRAW)), LAUNCHER_PRESENT);
    EXPECT_FALSE(target == before);
    launcher_free();
}

TEST_F(Launcher, ExposedPresentsWithoutRedrawing) {
    // Fills a pattern the launcher never draws, so any repaint would show.
    for (size_t i = 0; i < target.size(); i++) target[i] = (uint8_t)(i * 7);
    std::vector<uint8_t> before = target;
    EXPECT_EQ(launcher_handle_event(ev(INPUT_EXPOSED)), LAUNCHER_PRESENT);
    EXPECT_TRUE(target == before);
}

TEST_F(Launcher, IdleEventsLeaveTheImageAlone) {
    std::vector<uint8_t> first = target;
    // None of these changes anything: row 8 is the resolution list's top row, row 9 picks entry 0,
    // which is already chosen, and (350, 160) hits no widget.
    const InputEvent events[] = {ev(HELD, 100, 8),   ev(HELD, 100, 9), ev(UP, 0, 0),  ev(INPUT_NONE, 5, 5),
                                 ev(HELD, 350, 160), ev(UP, 0, 0),     ev(INPUT_QUIT)};
    for (const InputEvent& e : events) launcher_handle_event(e);
    EXPECT_TRUE(target == first);
}

TEST_F(Launcher, RedrawIsRepeatableAndTogglingBackRestoresTheImage) {
    std::vector<uint8_t> first = target;
    // Turning fullscreen off clears its tick, so the image changes; pressing again restores the
    // exact first image.
    EXPECT_EQ(launcher_handle_event(ev(HELD, 290, 20)), PRESENT);
    EXPECT_FALSE(target == first);
    EXPECT_EQ(launcher_handle_event(ev(UP, 0, 0)), IDLE);
    EXPECT_EQ(launcher_handle_event(ev(HELD, 290, 20)), PRESENT);
    EXPECT_TRUE(target == first);
    std::fill(target.begin(), target.end(), 0);
    // A redraw repaints every pixel from the state, so clearing the target first makes no
    // difference.
    EXPECT_EQ(launcher_handle_event(ev(INPUT_REDRAW)), PRESENT);
    EXPECT_TRUE(target == first);
}

TEST_F(LauncherSolid, DefaultsDrawFirstEntriesAndFourTicks) {
    // Resolution entry 0 and aspect entry 0 are framed at the tops of their lists, and the
    // renderer frame marks GLSL, the second entry, at 315 + 31. All four switches show ticks, and
    // the start highlight is unlit.
    std::vector<uint8_t> want = expected_sprites({{8, 8, 161, 29},
                                                  {182, 8, 81, 28},
                                                  {206, 315 + 31, 230, 29},
                                                  {282, 13, 15, 15},
                                                  {282, 44, 15, 15},
                                                  {283, 75, 15, 15},
                                                  {283, 106, 15, 15}});
    EXPECT_TRUE(target == want);
}

TEST_F(LauncherSolid, SpritesFollowTheState) {
    // Release events come from ev(UP) with x and y at 0.
    const InputEvent press[] = {
        ev(HELD, 100, 375), ev(UP),  // resolution entry 11
        ev(HELD, 200, 128), ev(UP),  // aspect entry 3
        ev(HELD, 300, 320), ev(UP),  // texture combiners
        ev(HELD, 290, 50),  ev(UP),  // antialiasing off
        ev(HELD, 290, 110), ev(UP),  // VBO off
        ev(HELD, 300, 210),          // start lit
    };
    for (const InputEvent& e : press) launcher_handle_event(e);
    // Entry 11 sits 338 below y 8 and aspect entry 3 sits 92 below it. The renderer frame moves to
    // the combiners entry at 315, and only the fullscreen and music ticks remain. The highlight
    // covers the start button at (197, 188).
    std::vector<uint8_t> want = expected_sprites({{8, 8 + 338, 161, 29},
                                                  {182, 8 + 92, 81, 28},
                                                  {206, 315, 230, 29},
                                                  {282, 13, 15, 15},
                                                  {283, 75, 15, 15},
                                                  {197, 188, 245, 60}});
    EXPECT_TRUE(target == want);
    // Dragging off the lit button unlights it, and every other sprite stays.
    launcher_handle_event(ev(HELD, 300, 150));  // dragged out: unlit
    want = expected_sprites(
        {{8, 8 + 338, 161, 29}, {182, 8 + 92, 81, 28}, {206, 315, 230, 29}, {282, 13, 15, 15}, {283, 75, 15, 15}});
    EXPECT_TRUE(target == want);
}

TEST(LauncherPixels, SpriteAddsSeventyPercentAndClamps) {
    // Sprite value s over background p: min(255, trunc(s * 0.7 + p)).
    const struct {
        // 128 on 100 gives 89.6 + 100, truncated to 189; 2 on 0 gives 1.4 and so 1; 50 on 219
        // gives 254, one short of the clamp.
        uint8_t s, p, want;
    } cases[] = {{255, 0, 178},   {0, 77, 77},    {1, 0, 0},       {2, 0, 1},       {10, 0, 7},
                 {100, 100, 170}, {10, 250, 255}, {255, 255, 255}, {128, 100, 189}, {50, 220, 255},
                 {50, 219, 254},  {180, 0, 125},  {180, 1, 126}};
    // A black background with the base value added through the labels.
    for (const auto& c : cases) {
        ArtSet set = solid_sprites();
        set[LABELS] = grey_png(W, H, [&](int, int) { return c.p; });
        set[TICK] = grey_png(15, 15, [&](int, int) { return c.s; });
        ASSERT_EQ(launcher_init_art(target.data(), set.get()), 0);
        ASSERT_EQ(launcher_handle_event(ev(INPUT_REDRAW)), PRESENT);
        // Byte offset of the centre pixel of the fullscreen tick, (289, 20); bytes 0 and 2 of that
        // pixel are checked.
        size_t at = ((13 + 7) * W + 282 + 7) * 3;
        EXPECT_EQ(target[at], c.want) << (int)c.s << " on " << (int)c.p;
        EXPECT_EQ(target[at + 2], c.want);
        EXPECT_EQ(target[(300 * W + 20) * 3], c.p);  // no sprite there
        launcher_free();
    }
}

TEST(LauncherPixels, DrawSpriteAtAnOffset) {
    ArtSet set = solid_sprites();
    // Init draws nothing, and the target is then cleared to 0, so only the sprite drawn below
    // lands on it.
    ASSERT_EQ(launcher_init_art(target.data(), set.get()), 0);
    std::fill(target.begin(), target.end(), 0);
    std::vector<uint8_t> pixels(4 * 3);
    for (int i = 0; i < 12; i++) pixels[i] = (uint8_t)(i * 20);
    // 180 * 0.7 is just below 126 in double precision.
    const int scaled[12] = {0, 14, 28, 42, 56, 70, 84, 98, 112, 125, 140, 154};
    // A 4x3 sprite of one byte per pixel, whose expected pixels land at columns 10 to 13 and rows
    // 25 to 27, five rows below y 20.
    LauncherWidget w = {pixels.data(), 10, 20, 4, 3, 0, 0, nullptr};
    launcher_draw_sprite(&w, 5);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            int want = 0;
            // Each pixel expects trunc(value * 0.7) over the black target; byte 2, value 40, gives
            // 28.
            if (x >= 10 && x < 14 && y >= 25 && y < 28) want = scaled[(y - 25) * 4 + (x - 10)];
            // Only the middle byte of each pixel is checked, but across the whole window, so
            // nothing outside the sprite may change.
            ASSERT_EQ(target[(y * W + x) * 3 + 1], want) << x << "," << y;
        }
    }
    launcher_free();
}

TEST(LauncherPixels, BackgroundIsDimmedByTheShadeAndLabelsAdded) {
    // c = min(255, trunc(bg * shade / 256) + label), per channel.
    ArtSet set = solid_sprites();
    set[BACKGROUND] = rgb_png(W, H, [](int, int, int) { return 200; });
    set[SHADE] = grey_png(W, H, [](int x, int) { return x < 230 ? 128 : 255; });
    set[LABELS] = grey_png(W, H, [](int, int y) { return y < 192 ? 0 : 255; });
    ASSERT_EQ(launcher_init_art(target.data(), set.get()), 0);
    ASSERT_EQ(launcher_handle_event(ev(INPUT_REDRAW)), PRESENT);
    const struct {
        int x, y;
        uint8_t want;
    } points[] = {{100, 150, 100}, {100, 300, 255}, {400, 150, 199}, {400, 300, 255}};
    // At (100, 150), 200 * 128 / 256 is 100 with no label. At (400, 150), 200 * 255 / 256 is
    // 199.2, truncated to 199. Both points at y 300 add a label of 255 and clamp to 255.
    for (const auto& p : points)
        for (int c = 0; c < 3; c++) EXPECT_EQ(target[(p.y * W + p.x) * 3 + c], p.want) << p.x << "," << p.y;
    launcher_free();
}

TEST(LauncherPixels, CompositionOverAllValues) {
    // Varied images checked pixel by pixel against the formula.
    auto bg = [](int x, int y, int c) { return (uint8_t)((x * 3 + y * 5 + c * 80) & 255); };
    // Shade rises from 0 at the left edge to 255 at the right, and labels from 0 at the top to 255
    // at the bottom, so every shade and label value occurs.
    auto shade = [](int x, int) { return (uint8_t)(x * 255 / (W - 1)); };
    auto labels = [](int, int y) { return (uint8_t)(y * 255 / (H - 1)); };
    ArtSet set = solid_sprites();
    set[BACKGROUND] = rgb_png(W, H, bg);
    set[SHADE] = grey_png(W, H, shade);
    set[LABELS] = grey_png(W, H, labels);
    std::vector<uint8_t> want(W * H * 3);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) {
                // Integer division truncates the dimmed background before the label is added; for
                // example, 100 under shade 128 gives 50.
                int v = bg(x, y, c) * shade(x, y) / 256 + labels(x, y);
                want[(y * W + x) * 3 + c] = (uint8_t)std::min(v, 255);
            }
    // Switches off and no frames lit would still leave list frames; use
    // black frames so the redraw shows the background alone.
    set[RESOLUTION_FRAME] = grey_png(161, 29, [](int, int) { return 0; });
    set[ASPECT_FRAME] = grey_png(81, 28, [](int, int) { return 0; });
    set[RENDERER_FRAME] = grey_png(230, 29, [](int, int) { return 0; });
    set[TICK] = grey_png(15, 15, [](int, int) { return 0; });
    ASSERT_EQ(launcher_init_art(target.data(), set.get()), 0);
    ASSERT_EQ(launcher_handle_event(ev(INPUT_REDRAW)), PRESENT);
    EXPECT_TRUE(target == want);
    launcher_free();
}

// --------------------------------------------------- artwork at start-up

TEST(LauncherArtwork, BadImagesFailInitAndLeaveNoTarget) {
    // Source of valid images; each case copies them and spoils one slot.
    ArtSet good;
    std::vector<uint8_t> garbage(300, 0xAB);
    std::vector<uint8_t> grey_alpha_tick;
    // A 15x15 tick with two channels, grey and alpha, valued 200.
    std::vector<uint8_t> ga(15 * 15 * 2, 200);
    stbi_write_png_to_func(append_bytes, &grey_alpha_tick, 15, 15, 2, ga.data(), 30);
    const struct {
        const char* name;
        int slot;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"truncated background", BACKGROUND,
         std::vector<uint8_t>(good[BACKGROUND].begin(), good[BACKGROUND].begin() + 200), "background"},
        {"empty shade", SHADE, {}, "shade"},
        {"garbage labels", LABELS, garbage, "labels"},
        {"shade with three channels", SHADE, good[BACKGROUND], "shade"},
        {"background with one channel", BACKGROUND, good[SHADE], "background"},
        {"labels too small", LABELS, good[TICK], "labels"},
        {"resolution frame of the aspect size", RESOLUTION_FRAME, good[ASPECT_FRAME], "resolution frame"},
        {"aspect frame of the resolution size", ASPECT_FRAME, good[RESOLUTION_FRAME], "aspect frame"},
        {"renderer frame of the highlight size", RENDERER_FRAME, good[HIGHLIGHT], "renderer frame"},
        {"tick mark too large", TICK, good[HIGHLIGHT], "tick mark"},
        {"highlight as an RGB image", HIGHLIGHT, rgb_png(245, 60, [](int, int, int) { return 9; }), "highlight frame"},
        {"tick mark grey and alpha", TICK, grey_alpha_tick, "tick mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A previous good init must not leak into the failed one.
        ASSERT_EQ(launcher_init(target.data()), 0);
        // Selects 640x480, so any state left from this good run would show as a width other than 0
        // after the failed init.
        ASSERT_EQ(launcher_handle_event(ev(HELD, 100, 40)), PRESENT);
        ArtSet set;
        // Only the named slot is replaced; the other seven keep the compiled-in images.
        set[c.slot] = c.bytes;
        std::vector<uint8_t> before(W * H * 3, 0x42);
        target = before;
        testing::internal::CaptureStdout();
        // Standard output is captured to check the single logged line that names the failing
        // image.
        int result = launcher_init_art(target.data(), set.get());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(result, 0);
        EXPECT_NE(out.find(c.logged), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        // With no target, every event kind from 0 to 5 returns 0, and the redraw leaves the 0x42
        // buffer unchanged.
        for (uint8_t kind = 0; kind < 6; kind++) EXPECT_EQ(launcher_handle_event(ev(kind, 300, 210)), 0);
        launcher_redraw();
        EXPECT_TRUE(target == before);
        VideoSettings s = launcher_get_settings();
        EXPECT_EQ(s.width, 0u);
        // Flags of 0, not the 0x1F of a successful init, show that the settings were reset too.
        EXPECT_EQ(s.flags, 0);
        launcher_free();
    }
}

TEST(LauncherArtwork, CompiledInImagesHaveTheirSizesAndChannels) {
    const struct {
        int slot;
        int w, h, n;
    } images[] = {
        {BACKGROUND, 460, 384, 3}, {SHADE, 460, 384, 1},         {LABELS, 460, 384, 1}, {RESOLUTION_FRAME, 161, 29, 1},
        {ASPECT_FRAME, 81, 28, 1}, {RENDERER_FRAME, 230, 29, 1}, {TICK, 15, 15, 1},     {HIGHLIGHT, 245, 60, 1}};
    // The eight images are read as an array starting at background, in slot order.
    const LauncherImage* art = &launcher_art.background;
    for (const auto& im : images) {
        int w = 0, h = 0, n = 0;
        // Requesting 0 components makes n report the image's own channel count.
        uint8_t* p = stbi_load_from_memory(art[im.slot].data, (int)art[im.slot].size, &w, &h, &n, 0);
        ASSERT_NE(p, nullptr) << im.slot;
        EXPECT_EQ(w, im.w);
        EXPECT_EQ(h, im.h);
        EXPECT_EQ(n, im.n);
        stbi_image_free(p);
    }
    // The background is a progressive JPEG (start-of-frame marker 0xFFC2),
    // the others PNG.
    const LauncherImage& bg = launcher_art.background;
    ASSERT_GT(bg.size, 4u);
    EXPECT_EQ(bg.data[0], 0xFF);
    // The first two bytes must be the JPEG start-of-image marker.
    EXPECT_EQ(bg.data[1], 0xD8);
    bool progressive = false;
    // Scans the whole byte stream for the two-byte marker.
    for (uint32_t i = 0; i + 1 < bg.size; i++)
        if (bg.data[i] == 0xFF && bg.data[i + 1] == 0xC2) progressive = true;
    EXPECT_TRUE(progressive);
    // Every other slot must begin with the first four bytes of the PNG signature.
    for (int slot = SHADE; slot <= HIGHLIGHT; slot++) EXPECT_EQ(std::memcmp(art[slot].data, "\x89PNG", 4), 0) << slot;
}

// A decoded one-channel image, with rows w bytes long.
struct Decoded {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[y * w + x]; }
};

Decoded decode_grey(const LauncherImage& image) {
    Decoded d;
    int n = 0;
    // One component is requested, so colour images come back converted to grey and n goes unused.
    uint8_t* p = stbi_load_from_memory(image.data, (int)image.size, &d.w, &d.h, &n, 1);
    // On a failed decode, pixels stays empty.
    if (p) d.pixels.assign(p, p + d.w * d.h);
    stbi_image_free(p);
    return d;
}

TEST(LauncherArtwork, ShadeHasPanelsOf128UnderEveryWidget) {
    Decoded shade = decode_grey(launcher_art.shade);
    ASSERT_EQ(shade.pixels.size(), (size_t)(W * H));
    // The shade uses just two levels: 128, which halves the background, and 255, which leaves it
    // nearly unchanged.
    for (uint8_t v : shade.pixels) ASSERT_TRUE(v == 128 || v == 255) << (int)v;
    // Under every widget area (and its label text) the shade is 128.
    const Rect under[] = {
        {8, 8, 162, 368}, {182, 8, 82, 121}, {282, 13, 160, 109}, {197, 188, 246, 61}, {206, 315, 231, 61}};
    for (const Rect& r : under)
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++) ASSERT_EQ(shade.at(x, y), 128) << x << "," << y;
    // The window's corners and the open ground between panels stay 255.
    const int open[][2] = {{0, 0}, {459, 0}, {0, 383}, {459, 383}, {176, 160}, {300, 290}, {460 - 5, 200}};
    for (const auto& p : open) EXPECT_EQ(shade.at(p[0], p[1]), 255) << p[0] << "," << p[1];
}

TEST(LauncherArtwork, LabelTextLiesInsideTheFrames) {
    Decoded labels = decode_grey(launcher_art.labels);
    ASSERT_EQ(labels.pixels.size(), (size_t)(W * H));
    // Areas where label ink may be: the inside of every list entry's frame
    // (2 pixels in from its edge), a switch's circle and text to its right,
    // and the inside of the start button's frame.
    struct Area {
        Rect r;
        bool needs_ink;
    };
    std::vector<Area> areas;
    const struct {
        int x, y, w, h;
        std::vector<int> offsets;
    } lists[] = {{8, 8, 161, 29, {0, 26, 57, 88, 120, 151, 181, 213, 244, 275, 306, 338}},
                 {182, 8, 81, 28, {0, 30, 61, 92}},
                 {206, 315, 230, 29, {0, 31}}};
    for (const auto& l : lists)
        for (int off : l.offsets) areas.push_back({{l.x + 2, l.y + off + 2, l.w - 4, l.h - 4}, true});
    const int ticks[][2] = {{282, 13}, {282, 44}, {283, 75}, {283, 106}};
    for (const auto& t : ticks) {
        // The 15x15 tick grown by 8 pixels on each side, 31 pixels square.
        areas.push_back({{t[0] - 8, t[1] - 8, 31, 31}, true});    // the circle
        areas.push_back({{t[0] + 23, t[1] - 4, 150, 23}, true});  // the label
    }
    // The start button's frame inset by 3 pixels.
    areas.push_back({{197 + 3, 188 + 3, 245 - 6, 60 - 6}, true});
    std::vector<int> ink(areas.size(), 0);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            // A zero byte is no ink; any other value must fall inside some area.
            if (labels.at(x, y) == 0) continue;
            bool inside = false;
            for (size_t i = 0; i < areas.size(); i++) {
                const Rect& r = areas[i].r;
                if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                    inside = true;
                    // Only pixels of 200 or more count towards an area's text, and each one counts
                    // for every area that holds it.
                    if (labels.at(x, y) >= 200) ink[i]++;
                }
            }
            ASSERT_TRUE(inside) << "label ink outside every frame at " << x << "," << y;
        }
    }
    // More than 20 bright pixels per area means every entry, every switch and the start button
    // carries a label.
    for (size_t i = 0; i < areas.size(); i++) EXPECT_GT(ink[i], 20) << "area " << i << " has no text";
    // The tick areas themselves are clear, so a tick shows on black.
    for (const auto& t : ticks)
        for (int y = t[1]; y < t[1] + 15; y++)
            for (int x = t[0]; x < t[0] + 15; x++) EXPECT_EQ(labels.at(x, y), 0) << x << "," << y;
}

TEST(LauncherArtwork, FramesAreOutlinesOnBlack) {
    const struct {
        const LauncherImage* image;
        int w, h;
    } frames[] = {{&launcher_art.resolution_frame, 161, 29},
                  {&launcher_art.aspect_frame, 81, 28},
                  {&launcher_art.renderer_frame, 230, 29},
                  {&launcher_art.highlight, 245, 60}};
    for (const auto& f : frames) {
        Decoded d = decode_grey(*f.image);
        ASSERT_EQ(d.w, f.w);
        // Bright along the middle of each edge, black inside.
        EXPECT_GT(std::max(d.at(f.w / 2, 0), d.at(f.w / 2, 1)), 150);
        EXPECT_GT(std::max(d.at(f.w / 2, f.h - 1), d.at(f.w / 2, f.h - 2)), 150);
        EXPECT_GT(std::max(d.at(0, f.h / 2), d.at(1, f.h / 2)), 150);
        EXPECT_GT(std::max(d.at(f.w - 1, f.h / 2), d.at(f.w - 2, f.h / 2)), 150);
        // Inside, away from the rounded corners.
        for (int y = 4; y < f.h - 4; y++)
            for (int x = 4; x < f.w - 4; x++)
                if ((x >= 12 && x < f.w - 12) || (y >= 12 && y < f.h - 12)) {
                    ASSERT_EQ(d.at(x, y), 0) << x << "," << y;
                }
    }
    Decoded tick = decode_grey(launcher_art.tick);
    // The tick's centre is bright, and the middles of its top and left edges are black.
    EXPECT_GT(tick.at(7, 7), 150);
    EXPECT_EQ(tick.at(7, 0), 0);
    EXPECT_EQ(tick.at(0, 7), 0);
}

}  // namespace
