#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/base/log.h"
#include "vt_test.h"

namespace {

TEST(Log, PrintfWritesTextAndOneNewline) {
    testing::internal::CaptureStdout();
    log_printf("Found %s.", "demo.dpk");
    log_printf("Average frame rate was %.2f fps.", 59.994);
    log_printf("%d", -7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Found demo.dpk.\nAverage frame rate was 59.99 fps.\n-7\n");
}

// Text given to log_error is written as it stands, never read as a format.
TEST(Log, ErrorWritesPlainText) {
    testing::internal::CaptureStdout();
    log_error("Error: OpenGL 1.3 required, please install a proper OpenGL driver.");
    log_error("100% %s %n %x%%");
    log_error("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: OpenGL 1.3 required, please install a proper OpenGL driver.\n100% %s %n %x%%\n\n");
}

// Run in a child with stdout on a pipe: the log is not flushed line by line,
// so bytes written straight to the descriptor arrive first.
TEST(Log, DISABLED_ChildLogsWithoutFlush) {
    log_printf("logged %d", 1);
    log_error("error line");
    ssize_t n = write(1, "RAW\n", 4);
    ASSERT_EQ(n, 4);
}

TEST(Log, NoFlushAfterEachLine) {
    std::string output;
    ASSERT_EQ(0, vt_test_rerun_self("Log.DISABLED_ChildLogsWithoutFlush", {}, &output)) << output;
    size_t raw = output.find("RAW\n");
    size_t logged = output.find("logged 1\nerror line\n");
    ASSERT_NE(raw, std::string::npos) << output;
    ASSERT_NE(logged, std::string::npos) << output;
    EXPECT_LT(raw, logged) << output;
}

}  // namespace
