// The system calls of the POSIX programs: which files open, how they open,
// and the working folder's first matching name.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/base/sys.h"
#include "vt_test.h"

namespace {

// Changes the working folder for one scope and changes it back on destruction; sys_first_name
// searches the working folder, so FirstNameInListingOrder needs it. If getcwd fails, the folder
// restored is /.
struct ScopedCwd {
    std::string old;
    explicit ScopedCwd(const std::string& dir) {
        char buf[4096];
        old = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~ScopedCwd() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

TEST(Sys, OpensRegularFilesOnlyFollowingLinks) {
    std::string dir = vt_test_tmpdir();
    // The file holds a carriage return, a line feed, 0x1a and a zero byte, so any translation or
    // early stop while reading would change what comes back.
    const std::vector<uint8_t> bytes = {'a', '\r', '\n', 0x1a, 'b', 0};
    ASSERT_TRUE(vt_test_write_file(dir + "/file", bytes));
    ASSERT_EQ(symlink("file", (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);  // nobody writes: an open that waits would hang
    ASSERT_EQ(symlink("fifo", (dir + "/fifo_link").c_str()), 0);
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {
        {"file", true},  {"link", true},       {"dangling", false}, {"folder", false},
        {"fifo", false}, {"fifo_link", false}, {"missing", false},  {"/dev/null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name starting with a slash is an absolute path and is used as given.
        std::string path = c.name[0] == '/' ? c.name : dir + "/" + c.name;
        FILE* f = sys_open_regular(path.c_str());
        ASSERT_EQ(f != nullptr, c.opens);
        if (!f) continue;
        // Every byte as it is, a blocking descriptor, closed across exec.
        std::vector<uint8_t> got(16);
        // Reads up to 16 bytes and keeps as many as were read; the file holds 6.
        got.resize(std::fread(got.data(), 1, got.size(), f));
        EXPECT_EQ(got, bytes);
        int fd = fileno(f);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        std::fclose(f);
    }
    // A null path gives null.
    EXPECT_EQ(sys_open_regular(nullptr), nullptr);
}

// Accepts names of at least five characters whose last three are dpk; x.dpk, with n equal to 5, is
// compared from index 2.
bool ends_in_dpk(const char* name) {
    size_t n = std::strlen(name);
    return n >= 5 && std::strcmp(name + n - 3, "dpk") == 0;
}

TEST(Sys, FirstNameInListingOrder) {
    std::string dir = vt_test_tmpdir();
    for (const char* name : {"a.txt", "one.dpk", "two.dpk", "three.dpk", "x.dpk"})
        ASSERT_TRUE(vt_test_write_text(dir + "/" + name, "x"));
    // The first accepted name as readdir lists them.
    std::string expected;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    // The loop stops at the first accepted name, because expected is then non-empty.
    for (dirent* e = readdir(d); e && expected.empty(); e = readdir(d))
        if (ends_in_dpk(e->d_name)) expected = e->d_name;
    closedir(d);
    // From here to the end of the test the working folder is the temporary one, where
    // sys_first_name looks.
    ScopedCwd cwd(dir);
    char* found = sys_first_name(ends_in_dpk);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(expected, found);
    std::free(found);
    // A lambda without captures converts to the function pointer; when no name is accepted the
    // result is null.
    EXPECT_EQ(sys_first_name([](const char*) { return false; }), nullptr);
}

}  // namespace
