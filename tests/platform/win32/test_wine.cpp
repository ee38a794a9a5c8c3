// The Windows program as a Windows user runs it: its x86_64 build under
// wine64 on the tests' display (this machine runs no 32-bit code), and its
// i386 build checked by inspection of the executable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player_support.h"
#include "vt_demo_xml.h"
#include "vt_png.h"
#include "vt_test.h"
#include "wine_support.h"
#include "x_window.h"

#include <stb_image_write.h>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kRule(74, '=');
const char* const kTitle = "^Vantric Engine v1\\.6$";
// Large pictures that keep the loading screen up for a few seconds under Wine.
const int kSlowBitmaps = 8;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes = vt_test_read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string describe(const VtRun& run) {
    return "status " + std::to_string(run.status) + (run.timed_out ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err.substr(0, 4000);
}

// Lines of a log that ends every line in "\r\n"; false when a line ends
// otherwise.
bool crlf_lines(const std::string& log, std::vector<std::string>* lines) {
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find("\r\n", at);
        if (end == std::string::npos) return false;
        std::string line = log.substr(at, end - at);
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) return false;
        lines->push_back(line);
        at = end + 2;
    }
    return true;
}

class Wine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vt_test_read_file(wine_program_x86_64()).size() > 0)
            << wine_program_x86_64() << " is missing: make test builds it (make build-win)";
        std::string why;
        ASSERT_TRUE(wine_prefix_ready(&why)) << why;
        wine_use_program(wine_program_x86_64());
    }
    void TearDown() override { wine_end_server(); }
};

// The OpenGL window of a started run (it has the settings window's title).
std::string demo_window(int timeout_ms) { return player_find_other_window(kTitle, "", timeout_ms); }

// (a), (b): an empty folder. The log holds the banner, the start, the
// capability report and the missing package, every line ending in "\r\n";
// nothing goes to standard output. A second run empties the log first.
TEST_F(Wine, EmptyFolderLogsToDemoLog) {
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_text(dir + "/demo.log", "left from an earlier run\n"));
    std::string first;
    for (int run_no = 0; run_no < 2; ++run_no) {
        SCOPED_TRACE(run_no == 0 ? "first run" : "second run");
        VtRun run = player_run(dir, {}, {}, wine_env(), 90000);
        ASSERT_TRUE(wine_ended(run)) << describe(run);
        EXPECT_EQ(run.out, "");
        std::string log = read_text(dir + "/demo.log");
        std::vector<std::string> lines;
        ASSERT_TRUE(crlf_lines(log, &lines)) << log;
        ASSERT_GE(lines.size(), 6u) << log;
        EXPECT_EQ(lines[0], "Vantric Engine v1.6");
        EXPECT_EQ(lines[1], "Starting demo!");
        EXPECT_EQ(lines[2], kRule);
        std::vector<std::string> report;
        for (size_t i = 3; i < lines.size() && lines[i] != kRule; ++i) report.push_back(lines[i]);
        EXPECT_FALSE(report.empty()) << log;
        ASSERT_EQ(lines.size(), report.size() + 5) << log;
        EXPECT_EQ(lines[lines.size() - 2], kRule);
        EXPECT_EQ(lines.back(), "Sux... no dpk file.");
        if (run_no == 0)
            first = log;
        else
            EXPECT_EQ(log, first) << "the second run's log is not that run's alone";
    }
}

// (c): OpenGL below 1.3 (Mesa's override reaches the host driver Wine uses):
// the fatal text in a message box on screen, dismissed with Return, and not
// in the log. Wine's window-text trace shows the text the box was given.
TEST_F(Wine, FatalVideoTextInAMessageBox) {
    std::string dir = vt_test_tmpdir();
    std::vector<std::string> env = wine_env("-all,+win");
    env.push_back("MESA_GL_VERSION_OVERRIDE=1.2");
    PlayerSession session = player_spawn(dir, {}, env);
    ASSERT_TRUE(player_find_window(&session, 90000)) << describe(player_wait(&session, 1000));
    ASSERT_TRUE(player_choose(&session, player_fullscreen_switch));
    ASSERT_TRUE(player_start(&session)) << describe(player_wait(&session, 1000));
    std::string box;
    auto deadline = Clock::now() + std::chrono::milliseconds(vt_test_guard_ms(30000));
    while (box.empty() && Clock::now() < deadline) {
        VtRun found = vt_test_xdotool({"search", "--onlyvisible", "--name", "^Error$"}, 5000);
        std::vector<std::string> ids = player_lines(found.out);
        if (!ids.empty())
            box = ids[0];
        else
            sleep_ms(200);
    }
    ASSERT_FALSE(box.empty()) << describe(player_wait(&session, 1000));
    // The box is drawn: its picture is not one plain colour.
    std::vector<uint8_t> image = player_window_image(box);
    ASSERT_GT(image.size(), 3u);
    bool plain = true;
    for (size_t i = 3; i < image.size() && plain; ++i) plain = image[i] == image[i % 3];
    EXPECT_FALSE(plain) << "an empty message box";
    // Single synthetic keys get lost under Xvfb: Return until the box is gone.
    PlayerSession on_box = session;
    on_box.window = box;
    EXPECT_TRUE(player_until_gone(&on_box, [&on_box] { return player_key(&on_box, "Return", 100); }));
    VtRun run = player_wait(&session, 30000);
    ASSERT_FALSE(run.timed_out) << describe(run);
    EXPECT_TRUE(wine_ended(run)) << describe(run);
    const std::string text = "Error: OpenGL 1.3 required, please install a proper OpenGL driver.";
    EXPECT_NE(run.err.find("set_window_text L\"" + text + "\""), std::string::npos) << describe(run);
    EXPECT_EQ(run.out, "");
    std::string log = read_text(dir + "/demo.log");
    EXPECT_EQ(log.find(text), std::string::npos) << log;
    EXPECT_EQ(log.rfind("Vantric Engine v1.6\r\nStarting demo!\r\n", 0), 0u) << log;
}

bool holds(const std::vector<uint8_t>& bytes, const std::string& piece) {
    return std::search(bytes.begin(), bytes.end(), piece.begin(), piece.end()) != bytes.end();
}

// Every pixel of the window's middle within 3 of (r, g, b).
bool middle_is(const std::vector<uint8_t>& rgb, int width, int height, int r, int g, int b) {
    if (rgb.size() != static_cast<size_t>(width) * height * 3) return false;
    for (int y = height / 3; y < 2 * height / 3; ++y)
        for (int x = width / 3; x < 2 * width / 3; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            if (std::abs(p[0] - r) > 3 || std::abs(p[1] - g) > 3 || std::abs(p[2] - b) > 3) return false;
        }
    return true;
}

// (f), (e) without a sound device: a package whose first entry is CR LF and
// 0x1A bytes, holding a PNG (CR LF and 0x1A in its signature) shown on a
// quad, and music whose first pages hold a 0x1A byte. Read in text mode the
// package would end at the first 0x1A and the music would not decode; read
// as they are, the picture is shown, the music decodes and only the device
// is missing: "Couldn't open audio" on standard error, a silent run.
TEST_F(Wine, PackageAndMusicWithCrLfAnd1AReadIntact) {
    std::string dir = vt_test_tmpdir();
    VxCamera ortho;
    ortho.orthographic = true;
    std::string resources = vx_light(0, 0, 1) + "<Model filename=\"quad\"/>" +
                            "<Bitmap filename=\"c.png\" texture_format=\"0\" texture_filter=\"1\"/>" +
                            "<VTTexture type=\"1\" id=\"1\"/>" + vx_material(1, 1, 1, 1) + "<Scene name=\"s\">" +
                            vx_object(1, 1, 0.5f, 0.5f, 0.0f) + "</Scene>";
    std::string timeline = "<Track1>" + vx_clip(1, 0, 500, 0, 0, 1, ortho) + "</Track1>";
    std::string demo = "<Demo title=\"t\" enable_texture_combiners=\"1\"><Resources>" + resources +
                       "</Resources><Timeline>" + timeline + "</Timeline><Music file=\"m.ogg\" offset=\"0\"/></Demo>";
    std::string loading = vx_demo(vx_light(0, 0, 0), "<Track1>" + vx_clip(0, 0, 100, 0, 0, 1) + "</Track1>");
    std::string pad;
    for (int i = 0; i < 64; ++i) pad += "\r\n\x1a\r\r\n\n";
    std::vector<uint8_t> png = vt_png_solid(8, 200, 30, 90);
    ASSERT_TRUE(holds(png, "\r\n\x1a\n"));
    ASSERT_TRUE(vt_test_write_package(dir + "/demo.dpk", {{"pad", std::vector<uint8_t>(pad.begin(), pad.end())},
                                                          {"loading.xmlz", vt_test_compress_entry(loading)},
                                                          {"demo.xmlz", vt_test_compress_entry(demo)},
                                                          {"quad", vt_test_compress_entry(vx_quad_model())},
                                                          {"c.png", png}}));
    std::vector<uint8_t> ogg = vt_test_read_file(vt_test_source("tests/data/music/chord.ogg"));
    ASSERT_TRUE(std::find(ogg.begin(), ogg.begin() + 200, 0x1a) != ogg.begin() + 200);
    ASSERT_TRUE(vt_test_write_file(dir + "/m.ogg", ogg));

    PlayerSession session = player_spawn(dir, {}, wine_env());
    ASSERT_TRUE(player_find_window(&session, 90000)) << describe(player_wait(&session, 1000));
    ASSERT_TRUE(player_choose(&session, player_fullscreen_switch));
    ASSERT_TRUE(player_choose(&session, player_resolution_entry(1)));  // 640x480
    ASSERT_TRUE(player_start(&session)) << describe(player_wait(&session, 1000));
    std::string window = demo_window(20000);
    ASSERT_FALSE(window.empty()) << describe(player_wait(&session, 1000));
    bool shown = false;
    auto until = Clock::now() + std::chrono::milliseconds(vt_test_guard_ms(60000));
    while (!shown && Clock::now() < until && player_window_exists(window)) {
        shown = middle_is(player_window_image(window), 640, 480, 200, 30, 90);
        if (!shown) sleep_ms(50);
    }
    VtRun run = player_wait(&session, 60000);
    EXPECT_TRUE(shown) << "the package's picture was never on screen";
    ASSERT_TRUE(wine_ended(run)) << describe(run);
    EXPECT_NE(run.err.find("Couldn't open audio: "), std::string::npos) << describe(run);
    std::string log = read_text(dir + "/demo.log");
    EXPECT_NE(log.find("Found demo.dpk.\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Couldn't open audio"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
    EXPECT_EQ(log.rfind("\r\nAverage frame rate was "), log.rfind("\r\n", log.size() - 3)) << log;
}

// (e) with a sound device: a PulseAudio null sink that Wine's audio driver
// plays into and parec records in real time. The music is heard, for more
// than half a second.
TEST_F(Wine, MusicThroughASoundServerIsHeard) {
    std::string dir = vt_test_tmpdir();
    std::string pulse = dir + "/pulse";
    ASSERT_EQ(mkdir(pulse.c_str(), 0700), 0);
    VtProcess* server =
        vt_test_spawn({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-F",
                       "/dev/null", "--load=module-null-sink sink_name=vt rate=44100",
                       "--load=module-native-protocol-unix socket=" + pulse + "/native auth-anonymous=1"},
                      pulse, {"HOME=" + pulse, "XDG_RUNTIME_DIR=" + pulse});
    ASSERT_NE(server, nullptr);
    struct stat st;
    auto started = Clock::now() + std::chrono::milliseconds(vt_test_guard_ms(20000));
    while (stat((pulse + "/native").c_str(), &st) != 0 && Clock::now() < started) sleep_ms(50);
    ASSERT_EQ(stat((pulse + "/native").c_str(), &st), 0) << describe(vt_test_wait(server, 1000));
    const std::string server_env = "PULSE_SERVER=unix:" + pulse + "/native";

    std::string timeline = "<Track1>" + vx_clip(1, 0, 400, 0, 0, 1) + "</Track1>";
    std::string demo = "<Demo title=\"t\" enable_texture_combiners=\"1\"><Resources>" + vx_light(1, 0, 0) +
                       "<Scene name=\"empty\"></Scene></Resources><Timeline>" + timeline +
                       "</Timeline><Music file=\"m.ogg\" offset=\"0\"/></Demo>";
    std::string loading = vx_demo(vx_light(0, 0, 0), "<Track1>" + vx_clip(0, 0, 100, 0, 0, 1) + "</Track1>");
    ASSERT_TRUE(vt_test_write_package(dir + "/demo.dpk", {{"loading.xmlz", vt_test_compress_entry(loading)},
                                                          {"demo.xmlz", vt_test_compress_entry(demo)}}));
    ASSERT_TRUE(vt_test_write_file(dir + "/m.ogg", vt_test_read_file(vt_test_source("tests/data/music/chord.ogg"))));

    // Silence played all along keeps the sink running, so the recording
    // advances with the clock from its first byte.
    VtProcess* silence = vt_test_spawn(
        {"/usr/bin/pacat", "-d", "vt", "--format=s16le", "--rate=44100", "--channels=2", "--raw", "/dev/zero"}, dir,
        {server_env, "HOME=" + pulse});
    ASSERT_NE(silence, nullptr);
    sleep_ms(300);
    std::string capture = dir + "/capture.raw";
    VtProcess* recorder = vt_test_spawn({"/bin/sh", "-c",
                                         "exec /usr/bin/parec -d vt.monitor --format=s16le --rate=44100 "
                                         "--channels=2 --raw --latency-msec=20 > '" +
                                             capture + "'"},
                                        dir, {server_env, "HOME=" + pulse});
    ASSERT_NE(recorder, nullptr);

    std::vector<std::string> env = wine_env();
    env.push_back(server_env);
    PlayerSession session = player_spawn(dir, {}, env);
    ASSERT_TRUE(player_find_window(&session, 90000)) << describe(player_wait(&session, 1000));
    ASSERT_TRUE(player_choose(&session, player_fullscreen_switch));
    ASSERT_TRUE(player_choose(&session, player_resolution_entry(1)));  // 640x480
    ASSERT_TRUE(player_start(&session)) << describe(player_wait(&session, 1000));
    std::string window = demo_window(20000);
    ASSERT_FALSE(window.empty()) << describe(player_wait(&session, 1000));
    // The demo starts between the last look that saw no red and the first
    // that did.
    Clock::time_point not_yet = Clock::now(), red{};
    unsigned long id = std::strtoul(window.c_str(), nullptr, 0);
    while (player_window_exists(window)) {
        Clock::time_point look = Clock::now();
        std::vector<uint8_t> rgb;
        if (x_window_rgb(id, 640, 480, &rgb) && middle_is(rgb, 640, 480, 255, 0, 0)) {
            red = Clock::now();
            break;
        }
        not_yet = look;
    }
    VtRun run = player_wait(&session, 60000);
    sleep_ms(500);
    // The recording starts late but then keeps time: its last byte is now.
    Clock::time_point stopped = Clock::now();
    kill(vt_test_pid(recorder), SIGTERM);
    vt_test_wait(recorder, 10000);
    kill(vt_test_pid(silence), SIGTERM);
    vt_test_wait(silence, 10000);
    kill(vt_test_pid(server), SIGTERM);
    vt_test_wait(server, 10000);
    ASSERT_TRUE(wine_ended(run)) << describe(run);
    EXPECT_EQ(run.err.find("Couldn't open audio"), std::string::npos) << describe(run);
    ASSERT_NE(red.time_since_epoch().count(), 0) << "the demo's first frame was never seen";

    std::vector<uint8_t> bytes = vt_test_read_file(capture);
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    size_t first = 0, loud = 0;
    while (first < samples.size() && std::abs(samples[first]) < 64) ++first;
    for (int16_t v : samples) loud += std::abs(v) >= 64;
    ASSERT_LT(first, samples.size()) << "only silence captured (" << samples.size() << " samples)";
    EXPECT_GT(loud, 44100u) << "less than half a second of music";
    Clock::time_point onset =
        stopped - std::chrono::microseconds(int64_t(double(samples.size() / 2 - first / 2) * 1e6 / 44100));
    double after_latest = std::chrono::duration<double, std::milli>(onset - red).count();
    double after_earliest = std::chrono::duration<double, std::milli>(onset - not_yet).count();
    // For the reader only: the window's looks and the recording follow the
    // wall clock, which a busy machine stretches on both sides; the offset
    // itself is the profile's value, which main_music_start adds.
    std::printf("music began %.0f to %.0f ms after the demo's start\n", after_latest, after_earliest);
}

using Png = VtPng;

// Six procedural textures, one per Layer type, each shown still on a quad
// that fills the letterbox for 2 s: the Windows program's pictures equal the
// Linux program's (drawn by the frame tool) byte for byte, so the generators
// compute the same images under Windows' run-time and its maths.
std::string layers_demo() {
    const char* const layers[6] = {
        "<Layer name=\"solid\" type=\"0\"><p>0.2</p><p>0.55</p><p>0.8</p></Layer>",
        "<Layer name=\"sine\" type=\"1\"><p>0.9</p><p>0.5</p><p>0.2</p><p>2.3</p><p>1.7</p><p>0.3</p>"
        "<p>0.6</p><p>0.4</p></Layer>",
        "<Layer name=\"radial\" type=\"2\"><p>0.3</p><p>0.8</p><p>0.6</p><p>0.5</p><p>0.5</p><p>0.2</p>"
        "<p>1.5</p><p>90</p></Layer>",
        "<Layer name=\"cells\" type=\"3\"><p>0.95</p><p>0.6</p><p>0.25</p><p>3</p><p>7</p><p>0.6</p></Layer>",
        "<Layer name=\"bricks\" type=\"4\"><p>0.8</p><p>0.4</p><p>0.3</p><p>0.2</p><p>0.2</p><p>0.25</p>"
        "<p>8</p><p>4</p><p>2</p><p>3</p></Layer>",
        "<Layer name=\"noise\" type=\"5\"><p>1</p><p>0.9</p><p>0.75</p><p>11</p></Layer>",
    };
    VxCamera ortho;
    ortho.orthographic = true;
    std::string resources = vx_light(0, 0, 0) + "<Model filename=\"quad\"/>";
    for (const char* layer : layers) resources += layer;
    for (int i = 1; i <= 6; ++i) {
        resources +=
            "<ProceduralTexture name=\"l\" type=\"101\" texture_format=\"0\" texture_filter=\"1\" xpos=\"0\" "
            "ypos=\"0\" layer_id=\"" +
            std::to_string(i) + "\"><in>0</in><output>" + std::to_string(2 * i) +
            "</output><p>0</p><p>1</p></ProceduralTexture>";
        resources +=
            "<ProceduralTexture name=\"o\" type=\"255\" texture_format=\"0\" texture_filter=\"1\" xpos=\"0\" "
            "ypos=\"0\"><in>" +
            std::to_string(2 * i - 1) + "</in></ProceduralTexture>";
    }
    for (int i = 1; i <= 6; ++i) resources += "<VTTexture type=\"0\" id=\"" + std::to_string(2 * i) + "\"/>";
    for (int i = 1; i <= 6; ++i) resources += vx_material(1, 1, 1, i);
    for (int i = 1; i <= 6; ++i) resources += "<Scene name=\"s\">" + vx_object(1, i, 0.5f, 0.5f, 0.0f) + "</Scene>";
    std::string timeline = "<Track1>";
    for (int i = 1; i <= 6; ++i) timeline += vx_clip(i, 0, 200, 0, 0, 1, ortho);
    return vx_demo(resources, timeline + "</Track1>");
}

TEST_F(Wine, GeneratedImagesEqualLinux) {
    std::string dir = vt_test_tmpdir();
    std::string loading = vx_demo(vx_light(0, 0, 0), "<Track1>" + vx_clip(0, 0, 100, 0, 0, 1) + "</Track1>");
    ASSERT_TRUE(vt_test_write_package(dir + "/demo.dpk", {{"loading.xmlz", vt_test_compress_entry(loading)},
                                                          {"demo.xmlz", vt_test_compress_entry(layers_demo())},
                                                          {"quad", vt_test_compress_entry(vx_quad_model())}}));
    // The Linux frames, one in the middle of each clip.
    std::string frames = vt_test_tmpdir();
    std::vector<std::string> argv = {vt_test_tool("vtframes"), dir + "/demo.dpk", frames + "/f"};
    for (int i = 0; i < 6; ++i) argv.push_back(std::to_string(100 + 200 * i));
    argv.insert(argv.end(), {"--size", "640x360", "--glsl"});
    VtRun drawn = vt_test_run(argv, frames, {}, 120000);
    ASSERT_EQ(drawn.status, 0) << describe(drawn);
    std::vector<std::vector<uint8_t>> want;
    for (int i = 0; i < 6; ++i) {
        Png png = vt_png_load(frames + "/f_" + std::to_string(100 + 200 * i) + ".png");
        ASSERT_EQ(png.w, 640);
        want.push_back(png.rgb);
        for (int j = 0; j < i; ++j) ASSERT_NE(want[j], want[i]) << "clips " << j << " and " << i << " look alike";
    }

    PlayerSession session = player_spawn(dir, {}, wine_env());
    ASSERT_TRUE(player_find_window(&session, 90000)) << describe(player_wait(&session, 1000));
    ASSERT_TRUE(player_choose(&session, player_fullscreen_switch));
    ASSERT_TRUE(player_choose(&session, player_antialias_switch));
    ASSERT_TRUE(player_choose(&session, player_resolution_entry(1)));  // 640x480
    ASSERT_TRUE(player_start(&session)) << describe(player_wait(&session, 1000));
    std::string window = demo_window(20000);
    ASSERT_FALSE(window.empty()) << describe(player_wait(&session, 1000));
    unsigned long id = std::strtoul(window.c_str(), nullptr, 0);
    std::vector<bool> seen(6, false);
    std::vector<uint8_t> rgb;
    while (player_window_exists(window)) {
        if (!x_window_rgb(id, 640, 480, &rgb) || rgb.size() != 640u * 480u * 3u) continue;
        std::vector<uint8_t> box(rgb.begin() + 60 * 640 * 3, rgb.begin() + 420 * 640 * 3);
        for (int i = 0; i < 6; ++i) seen[i] = seen[i] || box == want[i];
        sleep_ms(50);
    }
    VtRun run = player_wait(&session, 60000);
    ASSERT_TRUE(wine_ended(run)) << describe(run);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(seen[i]) << "Layer type " << i << ": no frame equal to Linux's";
}

struct Grab {
    Clock::time_point at;
    std::vector<uint8_t> rgb;  // 640x360, the letterbox of a 640x480 window
};

// Share of channel values that differ by more than tolerance.
double differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t off = 0;
    for (size_t i = 0; i < a.size(); ++i) off += std::abs(int(a[i]) - int(b[i])) > tolerance;
    return double(off) / double(a.size());
}

// (d): the sample demo from start to end (music on, no sound device), its
// closing line in the log. Frames grabbed from the screen in the sample's
// quietest stretch (about 57 to 62 s, where under 1% of the picture changes
// in half a second) match the Linux program's frames of that moment, drawn
// by the frame tool from the same package: the best match among the frames
// near the grab's estimated demo time, with a tolerance for the motion left
// between the frame tool's time steps.
TEST_F(Wine, SamplePlaysToItsEndAndMatchesLinux) {
    std::string sample = std::string(VT_BINARY_DIR) + "/sample-play";
    std::string dir = vt_test_tmpdir();
    for (const char* name : {"sample.dpk", "sample.ogg"}) {
        std::vector<uint8_t> bytes = vt_test_read_file(sample + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        ASSERT_TRUE(vt_test_write_file(dir + "/" + name, bytes));
    }
    PlayerSession session = player_spawn(dir, {}, wine_env());
    ASSERT_TRUE(player_find_window(&session, 90000)) << describe(player_wait(&session, 1000));
    ASSERT_TRUE(player_choose(&session, player_fullscreen_switch));
    ASSERT_TRUE(player_choose(&session, player_antialias_switch));
    ASSERT_TRUE(player_choose(&session, player_resolution_entry(1)));  // 640x480
    ASSERT_TRUE(player_start(&session)) << describe(player_wait(&session, 1000));
    std::string window = demo_window(20000);
    ASSERT_FALSE(window.empty()) << describe(player_wait(&session, 1000));
    // The last 12 s of frames, grabbed until the window goes. Each grab is
    // read straight from the display (a few ms, also on a busy machine), so
    // its time is the frame's.
    std::deque<Grab> grabs;
    const unsigned long id = std::strtoul(window.c_str(), nullptr, 0);
    auto give_up = Clock::now() + std::chrono::milliseconds(vt_test_guard_ms(240000));
    while (Clock::now() < give_up) {
        Grab g;
        g.at = Clock::now();
        std::vector<uint8_t> full;
        if (!x_window_rgb(id, 640, 480, &full) || full.size() != 640u * 480u * 3u) {
            if (!player_window_exists(window)) break;
            continue;
        }
        g.rgb.assign(full.begin() + 60 * 640 * 3, full.begin() + 420 * 640 * 3);
        grabs.push_back(std::move(g));
        while (!grabs.empty() && g.at - grabs.front().at > std::chrono::seconds(12)) grabs.pop_front();
        sleep_ms(150);
    }
    Clock::time_point ended = Clock::now();
    VtRun run = player_wait(&session, 60000);
    ASSERT_TRUE(wine_ended(run)) << describe(run);
    EXPECT_NE(run.err.find("Couldn't open audio: "), std::string::npos) << describe(run);
    std::string log = read_text(dir + "/demo.log");
    std::vector<std::string> lines;
    ASSERT_TRUE(crlf_lines(log, &lines)) << log;
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Found sample.dpk."), lines.end()) << log;
    EXPECT_EQ(lines.back().rfind("Average frame rate was ", 0), 0u) << log;
    EXPECT_GT(std::atof(lines.back().c_str() + std::strlen("Average frame rate was ")), 0.0) << log;

    // The sample ends at 6400 cs: each grab's demo time from the window's
    // end, which comes 2 to 3 s after the last frame (the program frees its
    // demos and Wine ends it), so a grab's frame lies up to 4 s after that.
    std::vector<std::pair<int, const Grab*>> picked;
    for (const Grab& g : grabs) {
        int cs = 6400 - int(std::chrono::duration_cast<std::chrono::milliseconds>(ended - g.at).count() / 10);
        if (cs >= 5500 && cs <= 5900 && (picked.empty() || cs - picked.back().first >= 150)) picked.push_back({cs, &g});
    }
    ASSERT_GE(picked.size(), 2u) << grabs.size() << " frames grabbed";
    std::string frames = vt_test_tmpdir();
    std::vector<std::string> argv = {vt_test_tool("vtframes"), sample + "/sample.dpk", frames + "/f"};
    for (int t = 5500; t <= 6300; t += 2) argv.push_back(std::to_string(t));
    argv.insert(argv.end(), {"--size", "640x360", "--glsl"});
    VtRun drawn = vt_test_run(argv, frames, {}, 240000);
    ASSERT_EQ(drawn.status, 0) << describe(drawn);
    std::vector<std::pair<int, Png>> linux_frames;
    for (int t = 5500; t <= 6300; t += 2)
        linux_frames.push_back({t, vt_png_load(frames + "/f_" + std::to_string(t) + ".png")});
    std::vector<int> matched;
    for (const auto& p : picked) {
        // Rows of the grab top to bottom, as the PNG files hold them.
        double best = 1.0;
        int best_t = -1;
        for (const auto& f : linux_frames) {
            if (f.first < p.first || f.first > p.first + 400) continue;
            double d = differing(p.second->rgb, f.second.rgb, 12);
            if (d < best) {
                best = d;
                best_t = f.first;
            }
        }
        matched.push_back(best_t);
        EXPECT_LT(best, 0.005) << "grab at about " << p.first << " cs: best frame " << best_t << " differs in "
                               << best * 100 << "% of its values";
        std::printf("grab at about %d cs matches the Linux frame at %d cs (%.3f%% of values off by more than 12)\n",
                    p.first, best_t, best * 100);
    }
    // The matches keep the grabs' spacing: each is the frame of its moment,
    // not just any frame of the stretch.
    for (size_t i = 1; i < picked.size(); ++i) {
        int grabbed = picked[i].first - picked[i - 1].first, found = matched[i] - matched[i - 1];
        EXPECT_LE(std::abs(found - grabbed), 40) << "grabs " << grabbed << " cs apart matched " << found << " cs apart";
    }
}

// The folder that vtsyscheck reads: a package "демо.dpk" with an entry
// "hello", music "musé.ogg" and "music/мелодия.ogg" in "cyr", a package
// "DEMO.DPK" in "upper".
std::string syscheck_folder() {
    std::string dir = vt_test_tmpdir();
    std::vector<uint8_t> ogg = vt_test_read_file(vt_test_source("tests/data/music/chord.ogg"));
    std::vector<uint8_t> hi = {'h', 'i'};
    bool ok = !ogg.empty() && mkdir((dir + "/cyr").c_str(), 0755) == 0 &&
              mkdir((dir + "/cyr/music").c_str(), 0755) == 0 && mkdir((dir + "/upper").c_str(), 0755) == 0 &&
              vt_test_write_package(dir + "/cyr/демо.dpk", {{"hello", hi}}) &&
              vt_test_write_package(dir + "/upper/DEMO.DPK", {{"hello", hi}}) &&
              vt_test_write_file(dir + "/cyr/musé.ogg", ogg) && vt_test_write_file(dir + "/cyr/music/мелодия.ogg", ogg);
    return ok ? dir : "";
}

// What vtsyscheck must print on every program, and where the programs
// differ: Windows names do not differ by case.
std::vector<std::string> syscheck_lines(bool windows) {
    return {
        "int 100: 100 100 100",
        "int 4294967396: 100 100 4294967396",
        "int -1: -1 -1 -1",
        "int 2147483648: -2147483648 -2147483648 2147483648",
        "int -2147483649: 2147483647 2147483647 -2147483649",
        "int 9223372036854775807: -1 -1 9223372036854775807",
        "int 9223372036854775808: -1 -1 9223372036854775807",
        "int -99999999999999999999: 0 0 -9223372036854775808",
        "int  +12x: 12 12 12",
        "locale: set 0,500000",
        "vertex:   Color = vec4(1.000000, 0.500000, 1.000000, 1.000000);",
        "fragment:   float fogend = -2.250000;",
        "locale after: 0,500000",
        "package cyr: 0 демо.dpk hi",
        windows ? "package upper: 0 DEMO.DPK hi" : "package upper: 1 - (none)",
        "music musé.ogg: OggS",
        "music music/мелодия.ogg: OggS",
        "music absent.ogg: missing",
        "create: made",
    };
}

void expect_syscheck(const VtRun& run, const std::string& dir, bool windows) {
    ASSERT_TRUE(wine_ended(run)) << describe(run);
    std::vector<std::string> got = player_lines(run.out);
    for (std::string& line : got)
        if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const std::string& want : syscheck_lines(windows))
        EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << "no line \"" << want << "\"\n" << run.out;
    struct stat st;
    EXPECT_EQ(stat((dir + "/cyr/créé.dpk").c_str(), &st), 0) << "the created package is not under its own name";
}

// The Linux program's code in a locale with a decimal comma (made by
// localedef in a folder of the test's own; ASCII is the quickest to make).
TEST(SysReadings, LinuxProgram) {
    std::string dir = syscheck_folder();
    ASSERT_FALSE(dir.empty());
    std::string locales = vt_test_tmpdir();
    VtRun made =
        vt_test_run({"/usr/bin/localedef", "-i", "de_DE", "-f", "ANSI_X3.4-1968", locales + "/de_DE"}, locales);
    ASSERT_EQ(made.status, 0) << made.err;
    VtRun run = vt_test_run({VT_SYSCHECK, "de_DE"}, dir, {"LOCPATH=" + locales});
    expect_syscheck(run, dir, false);
}

// The same readings from the Windows program's code under Wine, in
// msvcrt's German locale: integers at 64 bits, the shader texts' numbers
// with a point, Cyrillic and accented names listed, opened and created
// through the wide-character calls, and an upper-case package suffix.
TEST_F(Wine, SysReadingsEqualLinux) {
    std::string dir = syscheck_folder();
    ASSERT_FALSE(dir.empty());
    std::string exe = VT_WIN64_SYSCHECK;
    ASSERT_FALSE(vt_test_read_file(exe).empty()) << exe << " is missing: make build-win builds it";
    VtRun run = vt_test_run({wine_binary(), exe, "German_Germany.1252"}, dir, wine_env(), 60000);
    expect_syscheck(run, dir, true);
}

// A main demo whose only clip draws a green quad for length (a number's
// text) centiseconds, with more resources before it.
std::string green_demo(const std::string& length, const std::string& more = "", const std::string& music = "") {
    std::string clip = vx_clip(1, 0, 1, 0, 0, 1);
    clip.replace(clip.find("length=\"1\""), 10, "length=\"" + length + "\"");
    std::string resources = vx_light(0, 1, 0) + more + "<Model filename=\"quad\"/>" + vx_material(0, 1, 0) +
                            "<Scene name=\"s\">" + vx_object(1, 1, 0, 0, -1) + "</Scene>";
    return "<Demo title=\"t\" enable_texture_combiners=\"1\"><Resources>" + resources +
           "</Resources><Timeline><Track1>" + clip + "</Track1></Timeline>" + music + "</Demo>";
}

// The player itself: a package "демо.dpk" whose only clip lasts 2^32 + 100
// cs (read at 64 bits, its low 32 bits: 1 s) and whose music "musé.ogg"
// is found and decoded (only the sound device is missing). A 32-bit read
// would make the clip last 248 days, and the run would hit the deadline.
TEST_F(Wine, PlaysAPackageNamedBeyondAscii) {
    std::string dir = vt_test_tmpdir();
    std::string demo = green_demo("4294967396", "", "<Music file=\"musé.ogg\" offset=\"0\"/>");
    std::string loading = vx_demo(vx_light(0, 0, 0), "<Track1>" + vx_clip(0, 0, 100, 0, 0, 1) + "</Track1>");
    ASSERT_TRUE(vt_test_write_package(dir + "/демо.dpk", {{"loading.xmlz", vt_test_compress_entry(loading)},
                                                          {"demo.xmlz", vt_test_compress_entry(demo)},
                                                          {"quad", vt_test_compress_entry(vx_quad_model())}}));
    ASSERT_TRUE(vt_test_write_file(dir + "/musé.ogg", vt_test_read_file(vt_test_source("tests/data/music/chord.ogg"))));
    VtRun run = player_run(dir, {}, {}, wine_env(), 90000);
    ASSERT_FALSE(run.timed_out) << describe(run);
    ASSERT_TRUE(wine_ended(run)) << describe(run);
    EXPECT_NE(run.err.find("Couldn't open audio: "), std::string::npos) << describe(run);
    std::string log = read_text(dir + "/demo.log");
    EXPECT_NE(log.find("Found демо.dpk.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Average frame rate was "), std::string::npos) << log;
}

// A long load does not look hung: while the loading screen (red) is up, the
// program answers a window manager's _NET_WM_PING, which Wine answers only
// when the program handles its window messages. Without that, the answer
// would come once the frame loop polls, after the demo (green) is drawn.
// (The load takes a few seconds: 8 pictures of 2048 x 2048 with mipmaps.)
TEST_F(Wine, AnswersMessagesDuringALongLoad) {
    std::string dir = vt_test_tmpdir();
    std::string loading = vx_demo(vx_light(1, 0, 0), "<Track1>" + vx_clip(0, 0, 100, 0, 0, 1) + "</Track1>");
    std::string bitmaps;
    for (int i = 0; i < kSlowBitmaps; ++i)
        bitmaps += "<Bitmap filename=\"big.png\" texture_format=\"0\" texture_filter=\"1\"/>";
    std::string demo = green_demo("300", bitmaps);
    ASSERT_TRUE(vt_test_write_package(dir + "/demo.dpk", {{"loading.xmlz", vt_test_compress_entry(loading)},
                                                          {"demo.xmlz", vt_test_compress_entry(demo)},
                                                          {"quad", vt_test_compress_entry(vx_quad_model())},
                                                          {"big.png", vt_png_solid(2048, 10, 20, 30)}}));
    PlayerSession session = player_spawn(dir, {}, wine_env());
    ASSERT_TRUE(player_find_window(&session, 90000)) << describe(player_wait(&session, 1000));
    ASSERT_TRUE(player_choose(&session, player_fullscreen_switch));
    ASSERT_TRUE(player_choose(&session, player_resolution_entry(1)));  // 640x480
    ASSERT_TRUE(player_start(&session)) << describe(player_wait(&session, 1000));
    std::string window = demo_window(20000);
    ASSERT_FALSE(window.empty()) << describe(player_wait(&session, 1000));
    unsigned long id = std::strtoul(window.c_str(), nullptr, 0);
    std::vector<uint8_t> rgb;
    auto loading_shown = [&] { return x_window_rgb(id, 640, 480, &rgb) && middle_is(rgb, 640, 480, 255, 0, 0); };
    // (Under Wine a program that handles no messages may not get its
    // loading screen onto the X screen at all.)
    bool red = false;
    auto give_up = Clock::now() + std::chrono::milliseconds(vt_test_guard_ms(60000));
    while (!red && Clock::now() < give_up && player_window_exists(window)) {
        red = loading_shown();
        if (!red) sleep_ms(50);
    }
    ASSERT_TRUE(red) << "the loading screen was never on screen";
    // Pings until the loading screen is gone: one answered with the loading
    // screen still up after it is the verdict.
    int answered_while_loading = 0, unanswered_while_loading = 0;
    while (player_window_exists(window)) {
        bool answered = x_window_ping(id, 1000);
        if (!loading_shown()) break;
        answered_while_loading += answered;
        unanswered_while_loading += !answered;
    }
    VtRun run = player_wait(&session, 120000);
    ASSERT_FALSE(run.timed_out) << describe(run);
    EXPECT_TRUE(wine_ended(run)) << describe(run);
    std::printf("%d pings answered during the load, %d not\n", answered_while_loading, unanswered_while_loading);
    EXPECT_GT(answered_while_loading, 0) << "no ping answered while the loading screen was up";
    std::string log = read_text(dir + "/demo.log");
    EXPECT_NE(log.find("Average frame rate was "), std::string::npos) << log;
}

// A PE file's parts that the tests read: its COFF symbol table, its
// sections and its resource tree.
struct PeFile {
    std::vector<uint8_t> bytes;
    uint32_t symbol_count = 0;
    struct Section {
        std::string name;
        uint32_t rva, size, offset, raw_size;
    };
    std::vector<Section> sections;
    uint32_t resources_rva = 0;
    bool ok = false;
};

uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0);
    return v;
}

PeFile read_pe(const std::string& path) {
    PeFile pe;
    pe.bytes = vt_test_read_file(path);
    const std::vector<uint8_t>& b = pe.bytes;
    if (b.size() < 0x40) return pe;
    size_t coff = le(b, 0x3c, 4) + 4;
    if (coff + 20 > b.size() || le(b, coff - 4, 4) != 0x4550) return pe;
    pe.symbol_count = le(b, coff + 12, 4);
    size_t optional = coff + 20, optional_size = le(b, coff + 16, 2);
    size_t directories = optional + (le(b, optional, 2) == 0x20b ? 112 : 96);
    pe.resources_rva = le(b, directories + 2 * 8, 4);
    for (uint32_t i = 0, n = le(b, coff + 2, 2); i < n; ++i) {
        size_t at = optional + optional_size + 40 * i;
        if (at + 40 > b.size()) return pe;
        std::string name(reinterpret_cast<const char*>(&b[at]), 8);
        name = name.substr(0, name.find('\0'));
        pe.sections.push_back({name, le(b, at + 12, 4), le(b, at + 8, 4), le(b, at + 20, 4), le(b, at + 16, 4)});
    }
    pe.ok = true;
    return pe;
}

size_t pe_offset(const PeFile& pe, uint32_t rva) {
    for (const PeFile::Section& s : pe.sections)
        if (rva >= s.rva && rva < s.rva + std::max(s.size, s.raw_size)) return s.offset + (rva - s.rva);
    return 0;
}

std::vector<uint8_t> pe_section(const PeFile& pe, const std::string& name) {
    for (const PeFile::Section& s : pe.sections)
        if (s.name == name && s.offset + s.raw_size <= pe.bytes.size())
            return std::vector<uint8_t>(pe.bytes.begin() + s.offset, pe.bytes.begin() + s.offset + s.raw_size);
    return {};
}

// The data of resource type/id (its first language), or nothing.
std::string pe_resource(const PeFile& pe, uint32_t type, uint32_t id) {
    size_t root = pe.resources_rva ? pe_offset(pe, pe.resources_rva) : 0;
    if (!root) return "";
    const std::vector<uint8_t>& b = pe.bytes;
    // The entry of a directory (at offset dir in the tree) for id, or for
    // any id when id is ~0; 0 when none.
    auto find = [&](uint32_t dir, uint32_t want) -> uint32_t {
        uint32_t named = le(b, root + dir + 12, 2), ids = le(b, root + dir + 14, 2);
        for (uint32_t i = 0; i < named + ids && i < 4096; ++i) {
            size_t e = root + dir + 16 + 8 * i;
            if (want == ~0u || (i >= named && le(b, e, 4) == want)) return le(b, e + 4, 4);
        }
        return 0;
    };
    uint32_t types = find(0, type);
    if (!(types & 0x80000000u)) return "";
    uint32_t names = find(types & 0x7fffffffu, id);
    if (!(names & 0x80000000u)) return "";
    uint32_t data = find(names & 0x7fffffffu, ~0u);
    if (!data || (data & 0x80000000u)) return "";
    size_t at = pe_offset(pe, le(b, root + data, 4)), size = le(b, root + data + 4, 4);
    if (!at || at + size > b.size()) return "";
    return std::string(b.begin() + at, b.begin() + at + size);
}

// Both Windows programs carry the application manifest (resource type 24,
// id 1) that declares them DPI-aware, so that Windows does not scale their
// windows on a scaled desktop.
TEST(WineI386, ManifestDeclaresDpiAwareness) {
    for (const std::string& exe : {wine_program_i386(), wine_program_x86_64()}) {
        SCOPED_TRACE(exe);
        PeFile pe = read_pe(exe);
        ASSERT_TRUE(pe.ok) << exe << " is missing or no PE file: make build-win builds it";
        std::string manifest = pe_resource(pe, 24, 1);
        ASSERT_FALSE(manifest.empty()) << "no manifest resource";
        EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm"),
                  std::string::npos)
            << manifest;
        EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << manifest;
    }
}

// The i386 program ships stripped: no symbol table, and the same code as
// the copy with symbols beside it, which the inspection below reads.
TEST(WineI386, ShippedStripped) {
    std::string exe = wine_program_i386();
    std::string full = exe.substr(0, exe.size() - 4) + "-symbols.exe";
    PeFile shipped = read_pe(exe), symbols = read_pe(full);
    ASSERT_TRUE(shipped.ok && symbols.ok) << "make build-win builds " << exe << " and " << full;
    EXPECT_EQ(shipped.symbol_count, 0u);
    EXPECT_GT(symbols.symbol_count, 1000u);
    std::vector<uint8_t> text = pe_section(shipped, ".text");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, pe_section(symbols, ".text"));
    std::printf("shipped %zu bytes, with symbols %zu\n", shipped.bytes.size(), symbols.bytes.size());
    EXPECT_LT(shipped.bytes.size() * 4, symbols.bytes.size() * 3);
}

// The i386 program cannot run on this machine's kernel: it is checked as a
// file. A large-address-aware window-subsystem PE32 for i386 that imports
// only system DLLs, and
// whose generators do their float arithmetic in SSE registers (no x87
// arithmetic, which rounds differently from the other programs); the code
// is read from the copy with symbols, which names the functions.
TEST(WineI386, ExecutableByInspection) {
    std::string exe = wine_program_i386();
    ASSERT_FALSE(vt_test_read_file(exe).empty()) << exe << " is missing: make test builds it (make build-win)";
    VtRun kind = vt_test_run({"/usr/bin/file", "-b", exe}, "/");
    EXPECT_EQ(kind.out.rfind("PE32 executable (GUI) Intel 80386", 0), 0u) << kind.out;
    VtRun headers = vt_test_run({"/usr/bin/i686-w64-mingw32-objdump", "-p", exe}, "/");
    ASSERT_EQ(headers.status, 0) << headers.err;
    const std::vector<std::string> system = {"advapi32.dll", "gdi32.dll",  "imm32.dll",    "kernel32.dll",
                                             "msvcrt.dll",   "ole32.dll",  "oleaut32.dll", "opengl32.dll",
                                             "shell32.dll",  "user32.dll", "version.dll",  "winmm.dll",
                                             "setupapi.dll", "dsound.dll", "uuid.dll"};
    int dlls = 0;
    for (const std::string& line : player_lines(headers.out)) {
        size_t at = line.find("DLL Name: ");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 10);
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(std::find(system.begin(), system.end(), name), system.end()) << "imports " << name;
        ++dlls;
    }
    EXPECT_GT(dlls, 0);
    EXPECT_NE(headers.out.find("(Windows GUI)"), std::string::npos);
    // Linked large-address-aware: 4 GiB of address space on 64-bit Windows.
    EXPECT_NE(headers.out.find("large address aware"), std::string::npos) << headers.out.substr(0, 2000);

    std::string full = exe.substr(0, exe.size() - 4) + "-symbols.exe";
    VtRun code = vt_test_run(
        {"/bin/sh", "-c", "/usr/bin/i686-w64-mingw32-objdump -d --no-show-raw-insn '" + full + "'"}, "/", {}, 120000);
    ASSERT_EQ(code.status, 0) << code.err;
    // The generators' functions: x87 arithmetic counted against SSE's.
    const std::vector<std::string> x87 = {"fadd",  "fsub",   "fmul",    "fdiv",   "fsqrt", "fsin", "fcos",
                                          "fprem", "fscale", "frndint", "fpatan", "fyl2x", "f2xm1"};
    std::istringstream in(code.out);
    std::string line, function;
    int sse = 0, x87_ops = 0, functions = 0;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line.back() == ':' && line.find('<') != std::string::npos) {
            function = line.substr(line.find('<'));
            inside = function.find("texgen") != std::string::npos || function.find("effect2d") != std::string::npos ||
                     function.find("genmesh") != std::string::npos || function.find("tunnel") != std::string::npos;
            functions += inside;
            continue;
        }
        if (!inside) continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string op = line.substr(tab + 1, line.find(' ', tab + 1) - tab - 1);
        if (op == "mulss" || op == "addss" || op == "subss" || op == "divss" || op == "mulsd" || op == "addsd") ++sse;
        for (const std::string& x : x87)
            if (op.rfind(x, 0) == 0) {
                ++x87_ops;
                ADD_FAILURE() << "x87 arithmetic in " << function << ": " << line;
                break;
            }
    }
    EXPECT_GT(functions, 10);
    EXPECT_GT(sse, 100);
    EXPECT_EQ(x87_ops, 0);
}

}  // namespace
