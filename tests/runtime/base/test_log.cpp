#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The lines of a log that end in " … N more like this.", and N summed.
int held_in(const std::string& log, int* summaries) {
    int held = 0;
    *summaries = 0;
    const std::string more = " \xE2\x80\xA6 ";
    for (size_t at = log.find(more); at != std::string::npos; at = log.find(more, at + 1)) {
        held += std::atoi(log.c_str() + at + more.size());
        ++*summaries;
    }
    return held;
}

// Lines of one format are counted apart for each kind (and for none): each
// writes its first LOG_REPEAT_LIMIT, then one summing-up line with its own
// count and its own last line.
TEST(Log, OneFormatHeldBackForEachKindApart) {
    static const char* const kinds[] = {"Light", "Variable"};
    log_flush_repeats();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 25; ++i) {
        for (const char* kind : {kinds[0], kinds[1], static_cast<const char*>(nullptr)}) {
            log_set_kind(kind);
            log_printf("%s: no free slot, node skipped (%d).", kind ? kind : "none", i);
        }
    }
    log_set_kind(nullptr);
    log_flush_repeats();
    const std::string log = testing::internal::GetCapturedStdout();
    for (const char* name : {"Light", "Variable", "none"}) {
        SCOPED_TRACE(name);
        const std::string line = std::string(name) + ": no free slot, node skipped (";
        EXPECT_NE(log.find(line + "19).\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(line + "20).\n"), std::string::npos) << log;
        EXPECT_NE(log.find(line + "24). \xE2\x80\xA6 5 more like this.\n"), std::string::npos) << log;
    }
    int summaries = 0;
    EXPECT_EQ(held_in(log, &summaries), 15);
    EXPECT_EQ(summaries, 3);
}

// However many kinds and however long the lines, the lines written between
// two flushes stay within LOG_PERIOD_BYTES; every kind held back still gets
// its summing-up line (cut short), and the next period writes again.
TEST(Log, LinesBetweenFlushesStayWithinTheBound) {
    static char kinds[200][2];
    struct Case {
        const char* what;
        int kinds;
        int lines;      // of each kind
        size_t length;  // of each line's text
        bool held;      // some held back
    } cases[] = {
        {"many kinds of short lines", 200, 20, 60, true},
        {"a few kinds of long lines", 8, 20, 3000, true},
        {"lines longer than the bound", 3, 2, 100000, true},
        {"well within", 4, 10, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text(c.length, 'x');
        log_flush_repeats();
        testing::internal::CaptureStdout();
        for (int k = 0; k < c.kinds; ++k) {
            log_set_kind(kinds[k]);
            for (int i = 0; i < c.lines; ++i) log_printf("%d %s", k, text.c_str());
        }
        log_set_kind(nullptr);
        const std::string written = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        log_flush_repeats();
        const std::string summed = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        log_printf("after the flush");
        const std::string after = testing::internal::GetCapturedStdout();

        int lines = 0;
        for (char ch : written) lines += ch == '\n';
        EXPECT_LE(written.size() + lines, static_cast<size_t>(LOG_PERIOD_BYTES));
        int summaries = 0;
        const int held = held_in(summed, &summaries);
        EXPECT_EQ(lines + held, c.kinds * c.lines);
        EXPECT_EQ(held > 0, c.held);
        EXPECT_EQ(summaries > 0, c.held);
        for (int k = 0; k < c.kinds; ++k) {
            const std::string kind_line = std::to_string(k) + " ";
            const bool in_written =
                written.find("\n" + kind_line) != std::string::npos || written.rfind(kind_line, 0) == 0;
            const bool in_summed = summed.find(kind_line) != std::string::npos;
            EXPECT_TRUE(in_written || in_summed) << "kind " << k;
        }
        for (size_t at = 0, end; (end = summed.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LT(end - at, 240u);
        EXPECT_LT(written.size() + summed.size(), 100000u);
        EXPECT_EQ(after, "after the flush\n");
    }
    log_flush_repeats();
}

// A summing-up line names the kind of node its lines are about when their
// text does not: the same message for three kinds gives three lines told
// apart. A kind named as a word of the text, or no kind, adds nothing; a
// long text is cut to leave room for the kind.
TEST(Log, SummaryNamesTheKindItsTextDoesNot) {
    static const char kBitmap[] = "Bitmap", kModel[] = "Model", kCubemap[] = "Cubemap", kLayer[] = "Layer",
                      kEffect[] = "Effect2D";
    const std::string entry = "Entry p.png cannot be read: its bytes run past the end of the package.";
    const std::string more = " \xE2\x80\xA6 5 more like this";
    const std::string long_text(300, 'x');
    struct Case {
        const char* kind;
        std::string text;
        std::string summary;
    } cases[] = {
        {kBitmap, entry, entry + more + " (Bitmap nodes).\n"},
        {kModel, entry, entry + more + " (Model nodes).\n"},
        {kCubemap, "Image f.png cannot be decoded.", "Image f.png cannot be decoded." + more + " (Cubemap nodes).\n"},
        {kBitmap, "Bitmap p.png has no image.", "Bitmap p.png has no image." + more + ".\n"},
        {kEffect, "Effect2D: over the memory budget.", "Effect2D: over the memory budget." + more + ".\n"},
        {kLayer, "Layers of x.", "Layers of x." + more + " (Layer nodes).\n"},
        {kLayer, "A ProceduralLayer x.", "A ProceduralLayer x." + more + " (Layer nodes).\n"},
        {nullptr, entry, entry + more + ".\n"},
        {kModel, long_text, long_text.substr(0, 199 - 14) + more + " (Model nodes).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + (c.kind ? c.kind : "(none)"));
        log_flush_repeats();
        log_set_kind(c.kind);
        testing::internal::CaptureStdout();
        for (int i = 0; i < LOG_REPEAT_LIMIT + 5; ++i) log_printf("%s", c.text.c_str());
        log_set_kind(nullptr);
        const std::string written = testing::internal::GetCapturedStdout();
        EXPECT_EQ(written.size(), (c.text.size() + 1) * LOG_REPEAT_LIMIT);
        testing::internal::CaptureStdout();
        log_flush_repeats();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.summary);
    }
}

// Past the table's pairs of format and kind, the last pair also counts the
// lines of the pairs that find no room: its summing-up line names no kind.
TEST(Log, SummaryOfThePairsPastTheTableNamesNoKind) {
    static char kinds[300][2];
    log_flush_repeats();
    testing::internal::CaptureStdout();
    for (auto& kind : kinds) {
        kind[0] = 'K';
        log_set_kind(kind);
        for (int i = 0; i <= LOG_REPEAT_LIMIT; ++i) log_printf("line %d", i);
    }
    log_set_kind(nullptr);
    const std::string written = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    log_flush_repeats();
    const std::string summed = testing::internal::GetCapturedStdout();
    int summaries = 0, lines = 0;
    for (char ch : written) lines += ch == '\n';
    EXPECT_EQ(lines + held_in(summed, &summaries), 300 * (LOG_REPEAT_LIMIT + 1));
    EXPECT_EQ(summaries, 256);
    int named = 0;
    for (size_t at = summed.find(" (K nodes).\n"); at != std::string::npos; at = summed.find(" (K nodes).\n", at + 1))
        ++named;
    EXPECT_EQ(named, 255) << summed.substr(0, 2000);
}

}  // namespace
