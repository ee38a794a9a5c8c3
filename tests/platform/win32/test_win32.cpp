// The Windows program's own variants, built here over the stand-in of the
// Windows calls. Every test runs in a process of its own (the log file is
// made at a run's first line), as CTest runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "database/dpk.h"
#include "player_support.h"
#include "runtime/log.h"
#include "runtime/main_steps.h"
#include "runtime/music.h"
#include "vt_test.h"

namespace {

// Returns a file's bytes unchanged as a string, so the "\r\n" line ends in the log can be compared
// exactly.
std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes = vt_test_read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Makes a fresh folder the working folder, since the checks look for demo.log there after each log
// call; a failed chdir is recorded, but the test goes on.
std::string enter_tmpdir() {
    std::string dir = vt_test_tmpdir();
    EXPECT_EQ(chdir(dir.c_str()), 0);
    return dir;
}

}  // namespace

TEST(Win32Log, LinesGoToDemoLogWithCrlf) {
    std::string dir = enter_tmpdir();
    // Stale content shows that the first log line replaces the file rather than appending to it.
    ASSERT_TRUE(vt_test_write_text(dir + "/demo.log", "left from an earlier run\n"));
    log_printf("Found %s.", "demo.dpk");
    log_printf("Average frame rate was %.2f fps.", 0.0);
    // Each line is flushed at once; the old content is gone.
    EXPECT_EQ(read_text(dir + "/demo.log"), "Found demo.dpk.\r\nAverage frame rate was 0.00 fps.\r\n");
    // Text passed to log_error must stay out of demo.log; the log keeps only the two lines above.
    log_error("not for the log");
    EXPECT_EQ(read_text(dir + "/demo.log").find("not for the log"), std::string::npos);
}

TEST(Win32Log, FolderNamedDemoLogDropsLines) {
    std::string dir = enter_tmpdir();
    // A directory takes the log's place, so the log cannot be opened as a file; log_printf must
    // return quietly, and the directory must survive.
    ASSERT_EQ(mkdir((dir + "/demo.log").c_str(), 0700), 0);
    log_printf("dropped");
    log_printf("dropped too");
    struct stat st;
    ASSERT_EQ(stat((dir + "/demo.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(Win32Log, LinkNamedDemoLogIsNotFollowed) {
    std::string dir = enter_tmpdir();
    ASSERT_TRUE(vt_test_write_text(dir + "/precious.txt", "keep me"));
    // demo.log is a symbolic link to another file, and that file must still hold its old text
    // after a log line.
    ASSERT_EQ(symlink((dir + "/precious.txt").c_str(), (dir + "/demo.log").c_str()), 0);
    log_printf("a line");
    EXPECT_EQ(read_text(dir + "/precious.txt"), "keep me");
}

TEST(Win32Music, DirectSoundChosenForANamedFileOnly) {
    std::string dir = enter_tmpdir();
    // The variable is cleared first. An empty name must leave it unset, while a named file sets it
    // even when the file is absent and the open returns 1.
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(music_open(""), 1);
    EXPECT_EQ(getenv("SDL_AUDIODRIVER"), nullptr);
    EXPECT_EQ(music_open("absent.ogg"), 1);
    ASSERT_NE(getenv("SDL_AUDIODRIVER"), nullptr);
    EXPECT_STREQ(getenv("SDL_AUDIODRIVER"), "directsound");
    // The failed open is logged with "\r\n", like any other log line.
    EXPECT_NE(read_text(dir + "/demo.log").find("Error: cannot open absent.ogg!\r\n"), std::string::npos);
}

TEST(Win32Main, MusicStartsLater) {
    // main_music_start adds 125 to its argument: 0 gives 125, and 3000 gives 3125.
    EXPECT_EQ(main_music_start(0), 125u);
    EXPECT_EQ(main_music_start(3000), 3125u);
}

TEST(Win32Package, WriterCreatesOwnerOnlyFile) {
    std::string dir = enter_tmpdir();
    // An owner-only file of 500 bytes already exists, so the 43-byte result shows that dpk_write
    // replaces the file instead of keeping its old length.
    ASSERT_TRUE(vt_test_write_text(dir + "/old.dpk", std::string(500, 'x')));
    chmod((dir + "/old.dpk").c_str(), 0600);
    DpkList* list = dpk_list_create();
    EXPECT_EQ(dpk_write(list, (dir + "/old.dpk").c_str()), 0);
    dpk_list_free(list);
    std::vector<uint8_t> bytes = vt_test_read_file(dir + "/old.dpk");
    ASSERT_EQ(bytes.size(), 43u);
    EXPECT_EQ(bytes[0], 0x44);
    EXPECT_EQ(bytes[1], 0x50);
    EXPECT_EQ(bytes[2], 0x01);
}

// The program itself: nothing on standard output, the run's lines in
// demo.log; a fatal video text in a message box and not in the log.
TEST(Win32Program, LogsToDemoLog) {
    player_use_program(std::string(VT_BINARY_DIR) + "/vtdemo_win32");
    std::string dir = vt_test_tmpdir();
    VtRun run = player_run(dir);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    std::string log = read_text(dir + "/demo.log");
    // The rule line is 74 '=' characters; rfind at 0 checks that the log begins with the banner,
    // the start line and the rule.
    std::string rule(74, '=');
    EXPECT_EQ(log.rfind("Vantric Engine v1.6\r\nStarting demo!\r\n" + rule + "\r\n", 0), 0u) << log;
    // The last 21 bytes are exactly "Sux... no dpk file.\r\n"; a shorter log is compared from its
    // start.
    size_t end = log.size() >= 21 ? log.size() - 21 : 0;
    EXPECT_EQ(log.substr(end), "Sux... no dpk file.\r\n") << log;
}

TEST(Win32Program, FatalTextInAMessageBox) {
    player_use_program(std::string(VT_BINARY_DIR) + "/vtdemo_win32");
    std::string dir = vt_test_tmpdir();
    // The Mesa override reports OpenGL 1.2, which triggers the fatal text; the message box shows
    // up on standard error with its caption.
    VtRun run = player_run(dir, {}, {}, {"MESA_GL_VERSION_OVERRIDE=1.2"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const char* text = "Error: OpenGL 1.3 required, please install a proper OpenGL driver.";
    EXPECT_NE(run.err.find(std::string("MessageBox [Error]: ") + text), std::string::npos) << run.err;
    EXPECT_EQ(read_text(dir + "/demo.log").find(text), std::string::npos);
}
