/*
 * Runs the real player end to end on small packages written into a fresh temporary folder and
 * checks what it prints to stdout. Every package comes from write_demo, which pairs a fixed
 * loading description with the main description a test builds with description. A test either runs
 * the player to the end with player_run, or spawns it and drives its windows with keys and clicks
 * before player_wait collects the output. The tests cover the log order of a normal run with and
 * without its music file, an empty first track, Escape during the frame loop and a package that
 * cannot be opened.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "player_support.h"
#include "vt_demo_xml.h"
#include "vt_test.h"

namespace {

const std::string kRule(74, '=');

std::string describe(const VtRun& run) {
    return "status " + std::to_string(run.status) + (run.timed_out ? " (timed out)" : "") + "\nstdout:\n" + run.out +
           "stderr:\n" + run.err;
}

// One clip of an empty scene on track 1, `length` centiseconds long.
std::string description(const std::string& title, const std::string& track, const std::string& music) {
    // The track text is pasted as is inside Timeline, and the music text, which may be empty, goes
    // after Timeline but still inside Demo.
    return "<?xml version=\"1.0\"?>\n<Demo title=\"" + title +
           "\" enable_texture_combiners=\"1\">\n"
           "  <Resources>\n    <Scene name=\"empty\"></Scene>\n  </Resources>\n"
           "  <Timeline>\n    " +
           track + "\n  </Timeline>\n" + music + "</Demo>\n";
}

bool write_demo(const std::string& dir, const std::string& main_description) {
    // The package is named demo.dpk, which is why the log order test expects "Found demo.dpk.";
    // its loading description is always one 200 centisecond clip.
    return vt_test_write_package(
        dir + "/demo.dpk", {{"loading.xmlz", vt_test_compress_entry(description("loading", vx_clip_track(200), ""))},
                            {"demo.xmlz", vt_test_compress_entry(main_description)}});
}

// "Average frame rate was N.NN fps." with any whole part.
bool is_fps_line(const std::string& line) {
    const std::string head = "Average frame rate was ", tail = " fps.";
    // The shortest valid number is "0.00", four characters, so anything shorter than head, four
    // characters and tail cannot be a rate line.
    if (line.size() < head.size() + 4 + tail.size()) return false;
    if (line.compare(0, head.size(), head) != 0) return false;
    if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
    std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
    size_t dot = number.find('.');
    // Exactly two digits must follow the dot: for "12.34" the size is 5 and the dot is at 2, and 5
    // - 2 = 3; "1.5" and ".50" fail.
    if (dot == std::string::npos || dot == 0 || number.size() - dot != 3) return false;
    for (size_t i = 0; i < number.size(); i++)
        if (i != dot && (number[i] < '0' || number[i] > '9')) return false;
    return true;
}

// A normal run logs banner, start, report, package, music message, frame rate.
TEST(PlayerDemo, LogOrderOfANormalRun) {
    struct Case {
        const char* name;
        bool music_file;
        std::vector<std::string> music_lines;
    };
    const Case cases[] = {
        {"music missing", false, {"Error: cannot open t.ogg!"}},
        {"music present", true, {}},
    };
    for (const Case& c : cases) {
        std::string dir = vt_test_tmpdir();
        ASSERT_TRUE(
            write_demo(dir, description("main", vx_clip_track(100), "  <Music file=\"t.ogg\" offset=\"300\"/>\n")));
        if (c.music_file) {
            std::vector<uint8_t> ogg = vt_test_read_file(vt_test_source("tests/data/music/chord.ogg"));
            ASSERT_FALSE(ogg.empty());
            ASSERT_TRUE(vt_test_write_file(dir + "/t.ogg", ogg));
        }
        VtRun run = player_run(dir);
        ASSERT_EQ(run.status, 0) << c.name << describe(run);
        std::vector<std::string> lines = player_lines(run.out);
        // Eleven lines are the banner, the start line, seven report lines (two rules around five
        // lines), the package line and the rate line; any music lines come on top of these.
        ASSERT_EQ(lines.size(), 11u + c.music_lines.size()) << c.name << describe(run);
        EXPECT_EQ(lines[0], "Vantric Engine v1.6");
        EXPECT_EQ(lines[1], "Starting demo!");
        EXPECT_EQ(lines[2], kRule);
        EXPECT_EQ(lines[8], kRule);
        EXPECT_EQ(lines[9], "Found demo.dpk.");
        // Music messages sit between the package line at index 9 and the closing rate line.
        for (size_t i = 0; i < c.music_lines.size(); i++) EXPECT_EQ(lines[10 + i], c.music_lines[i]) << c.name;
        EXPECT_TRUE(is_fps_line(lines.back())) << c.name << describe(run);
    }
}

// A first track without clips ends the demo at its first frame: no frame is
// counted and no time has passed worth a rate.
TEST(PlayerDemo, EmptyFirstTrackEndsAtOnce) {
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(write_demo(dir, description("main", "<Track1></Track1>", "")));
    VtRun run = player_run(dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_FALSE(lines.empty()) << describe(run);
    EXPECT_EQ(lines.back(), "Average frame rate was 0.00 fps.") << describe(run);
    // Zero frames over zero time must not print a division result such as nan or inf.
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << describe(run);
    EXPECT_EQ(run.out.find("inf"), std::string::npos) << describe(run);
}

// Escape held in the OpenGL window ends a long demo early.
TEST(PlayerDemo, EscapeEndsTheFrameLoop) {
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(write_demo(dir, description("main", vx_clip_track(60000), "")));
    PlayerSession session = player_spawn(dir);
    ASSERT_TRUE(player_find_window(&session)) << describe(player_wait(&session, 1000));
    ASSERT_TRUE(player_choose(&session, player_fullscreen_switch));
    ASSERT_TRUE(player_start(&session)) << describe(player_wait(&session, 1000));
    // The OpenGL window has the same title. Escape is read only once the
    // frame loop runs, so it is held again until the player ends.
    PlayerSession demo = session;
    // The copy keeps the same process but points at the second window with that title, skipping
    // the settings window, so the keys reach the demo window.
    demo.window = player_find_other_window("^Vantric Engine v1\\.6$", session.window);
    ASSERT_FALSE(demo.window.empty()) << describe(player_wait(&session, 1000));
    EXPECT_TRUE(player_until_gone(&demo, [&demo] { return player_key(&demo, "Escape", 500); }));
    VtRun run = player_wait(&session, 20000);
    EXPECT_FALSE(run.timed_out) << describe(run);
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_FALSE(lines.empty()) << describe(run);
    EXPECT_TRUE(is_fps_line(lines.back())) << describe(run);
    // A rate above zero shows that frames were counted before Escape ended the loop.
    EXPECT_NE(lines.back(), "Average frame rate was 0.00 fps.") << describe(run);
}

// The package cannot be opened (a link to nothing): its message, status 0.
TEST(PlayerDemo, UnreadablePackage) {
    std::string dir = vt_test_tmpdir();
    // The link points at a path that does not exist, so the player finds a .dpk name it cannot
    // open.
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/x.dpk").c_str()), 0);
    VtRun run = player_run(dir);
    ASSERT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_FALSE(lines.empty()) << describe(run);
    EXPECT_EQ(lines.back(), "Cannot open dpk file.") << describe(run);
    // The full seven-line report shows that the OpenGL window opened before the package failed to
    // open.
    EXPECT_EQ(player_report(run.out).size(), 7u) << describe(run);
}

}  // namespace
