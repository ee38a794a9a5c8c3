// vtpack: a demo folder packed, then read back both by the project's reader
// and by the independent checker in make_packages.py.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "database/dpk.h"
#include "database/xml.h"
#include "vt_python.h"
#include "vt_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A demo folder under a path long enough that no list directory could hold it.
std::string make_folder(const std::string& base) {
    std::string f = base + "/a-demo-folder-whose-name-is-far-longer-than-32";
    EXPECT_EQ(mkdir(f.c_str(), 0700), 0);
    EXPECT_EQ(mkdir((f + "/models").c_str(), 0700), 0);
    EXPECT_EQ(mkdir((f + "/bitmaps").c_str(), 0700), 0);
    EXPECT_TRUE(vt_test_write_text(f + "/loading.xml", "<l title=\"L\"><s/></l>\n"));
    EXPECT_TRUE(vt_test_write_text(f + "/demo.xml", "<?xml version=\"1.0\"?>\n<d title=\"T\"><Scenes/></d>\n"));
    Bytes model(4000);
    // 4000 bytes of a pattern built from the index (i * 7 plus i / 32). The package compresses
    // them, so inflate must give back every byte.
    for (size_t i = 0; i < model.size(); ++i) model[i] = uint8_t(i * 7 + (i >> 5));
    EXPECT_TRUE(vt_test_write_file(f + "/models/cube.raw", model));
    // A zero-length model checks that an empty entry packs and inflates to nothing.
    EXPECT_TRUE(vt_test_write_file(f + "/models/empty.raw", {}));
    // The test reads this entry back without inflating it, so PNGs are expected to be stored as
    // they are.
    EXPECT_TRUE(vt_test_write_file(f + "/bitmaps/tex.png", {0x89, 'P', 'N', 'G', 1, 2, 3}));
    // A 31-character name must be accepted; RefusesBadFolders expects 32 characters to be refused.
    EXPECT_TRUE(vt_test_write_file(f + "/bitmaps/" + std::string(31, 'b'), {42}));
    return f;
}

// Returns the entry's bytes as stored. Gives an empty vector if the package cannot be opened and
// {0xEE, 0xEE} if dpk_read_entry returns null, so neither matches real content.
Bytes entry_of(const std::string& package, const std::string& name) {
    FILE* f = fopen(package.c_str(), "rb");
    if (!f) return {};
    uint32_t size = 0;
    uint8_t* data = dpk_read_entry(f, name.c_str(), &size);
    fclose(f);
    Bytes b = data ? Bytes(data, data + size) : Bytes{0xEE, 0xEE};
    free(data);
    return b;
}

Bytes inflate(const Bytes& entry) {
    // An entry is a 4-byte little-endian inflated length followed by a zlib stream of at least 2
    // bytes, hence the 6. A shorter entry or an inflate failure gives {0xEE}, which no expected
    // content equals.
    if (entry.size() < 6) return {0xEE};
    uLongf length = uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16 | uint32_t(entry[3]) << 24;
    // One byte beyond the stated length keeps the buffer non-empty for the zero-length empty.raw.
    // The result is then cut to what uncompress actually produced.
    Bytes out(length + 1);
    uLongf got = out.size();
    if (uncompress(out.data(), &got, entry.data() + 4, entry.size() - 4) != Z_OK) return {0xEE};
    out.resize(got);
    return out;
}

TEST(Vtpack, PacksFolderReadBackTwoWays) {
    std::string base = vt_test_tmpdir();
    std::string folder = make_folder(base);
    VtRun r = vt_test_run({vt_test_tool("vtpack"), "out.dpk", folder}, base);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string pkg = base + "/out.dpk";

    // make_packages.py checks the package against the folder without using dpk_read_entry.
    VtRun check = vt_test_make_packages({"check", pkg, folder}, base);
    EXPECT_EQ(check.status, 0) << check.out << check.err;

    EXPECT_EQ(inflate(entry_of(pkg, "loading.xmlz")), vt_test_read_file(folder + "/loading.xml"));
    EXPECT_EQ(inflate(entry_of(pkg, "demo.xmlz")), vt_test_read_file(folder + "/demo.xml"));
    // Entries are named by file name alone, so models/cube.raw is found as cube.raw.
    EXPECT_EQ(inflate(entry_of(pkg, "cube.raw")), vt_test_read_file(folder + "/models/cube.raw"));
    EXPECT_EQ(inflate(entry_of(pkg, "empty.raw")), Bytes{});
    EXPECT_EQ(entry_of(pkg, "tex.png"), (Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}));
    EXPECT_EQ(entry_of(pkg, std::string(31, 'b')), Bytes{42});

    Bytes demo = inflate(entry_of(pkg, "demo.xmlz"));
    // xml_parse takes a NUL-terminated string, and the inflated bytes carry no terminator of their
    // own.
    demo.push_back(0);
    XmlNode* root = xml_parse(reinterpret_cast<const char*>(demo.data()));
    ASSERT_NE(root->first_child, nullptr);
    EXPECT_STREQ(xml_attribute(root->first_child, "title"), "T");
    xml_free(root);

    // The checker is not a rubber stamp: a cut package fails it.
    Bytes whole = vt_test_read_file(pkg);
    // Dropping the last byte makes a truncated package that the checker must reject.
    whole.pop_back();
    ASSERT_TRUE(vt_test_write_file(base + "/cut.dpk", whole));
    EXPECT_NE(vt_test_make_packages({"check", base + "/cut.dpk", folder}, base).status, 0);
}

TEST(Vtpack, RefusesBadFolders) {
    struct Row {
        const char* what;
        std::string extra_file;  // relative to the folder; "" for none
        std::string remove;
    } rows[] = {
        {"32-character bitmap name", "bitmaps/" + std::string(32, 'x'), ""},
        {"32-character model name", "models/" + std::string(32, 'm'), ""},
        {"same name twice", "bitmaps/cube.raw", ""},
        {"no demo.xml", "", "demo.xml"},
        {"no loading.xml", "", "loading.xml"},
    };
    // Each row gets a fresh temp directory and folder, so a package left by one row cannot be
    // taken for another's.
    for (const Row& row : rows) {
        std::string base = vt_test_tmpdir();
        std::string folder = make_folder(base);
        if (!row.extra_file.empty()) {
            // For "same name twice", bitmaps/cube.raw clashes with models/cube.raw because entries
            // are named by file name alone.
            ASSERT_TRUE(vt_test_write_file(folder + "/" + row.extra_file, {1}));
        }
        if (!row.remove.empty()) {
            ASSERT_EQ(unlink((folder + "/" + row.remove).c_str()), 0);
        }
        VtRun r = vt_test_run({vt_test_tool("vtpack"), base + "/out.dpk", folder}, base);
        EXPECT_NE(r.status, 0) << row.what;
        EXPECT_FALSE(r.err.empty()) << row.what;
        struct stat st;
        // stat failing means no out.dpk exists, so a refused folder must leave no package at all.
        EXPECT_NE(stat((base + "/out.dpk").c_str(), &st), 0) << row.what << ": package written anyway";
    }
    std::string base = vt_test_tmpdir();
    // No arguments is a usage error with status 2. A missing folder, or an output path in a
    // missing directory, only needs a non-zero status.
    EXPECT_EQ(vt_test_run({vt_test_tool("vtpack")}, base).status, 2);
    EXPECT_NE(vt_test_run({vt_test_tool("vtpack"), "x.dpk", base + "/missing"}, base).status, 0);
    std::string folder = make_folder(base);
    EXPECT_NE(vt_test_run({vt_test_tool("vtpack"), base + "/no/such/dir/x.dpk", folder}, base).status, 0);
}

// A folder of entries that cannot be listed in full is an error, not an
// empty folder: a message naming it, status 1, no package.
TEST(Vtpack, FolderThatCannotBeListedIsAnError) {
    const struct {
        const char* what;
        const char* folder;
        bool as_file;  // a file where the folder belongs; else a folder nobody may read
    } rows[] = {
        {"bitmaps is a file", "bitmaps", true},
        {"unreadable models", "models", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string base = vt_test_tmpdir();
        std::string folder = make_folder(base);
        std::string sub = folder + "/" + row.folder;
        if (row.as_file) {
            // The subfolder is removed with rm -r and a plain file is written in its place.
            ASSERT_EQ(vt_test_run({"/bin/rm", "-r", sub}, base).status, 0);
            ASSERT_TRUE(vt_test_write_file(sub, {1}));
        } else {
            // Mode 0 takes away read and search permission, so the directory cannot be listed.
            ASSERT_EQ(chmod(sub.c_str(), 0), 0);
        }
        std::vector<std::string> argv = vt_test_permissions_hold_prefix();
        for (const std::string& a : vt_test_command({vt_test_tool("vtpack"), base + "/out.dpk", folder}))
            argv.push_back(a);
        VtRun r = vt_test_run(argv, base);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("vtpack: cannot list " + sub + ": "), std::string::npos) << r.err;
        struct stat st;
        EXPECT_NE(stat((base + "/out.dpk").c_str(), &st), 0) << "package written anyway";
        // Permissions are given back after the checks. An ASSERT failing earlier in the loop skips
        // this step.
        chmod(sub.c_str(), 0700);
    }
}

// What the author put in the folder but is no file is never left out in
// silence: a FIFO or a link to nothing, among the entries or as a
// description, is named with the reason, status 1, no package. (Read, a
// FIFO description would hang the packer.)
TEST(Vtpack, NonFilesInTheFolderAreErrors) {
    enum Kind { FIFO, DANGLING };
    const struct {
        const char* path;
        Kind kind;
        const char* why;
    } rows[] = {
        {"bitmaps/pipe.png", FIFO, "a FIFO, not a file"},
        {"models/gone.raw", DANGLING, "a link to nothing"},
        {"demo.xml", FIFO, "a FIFO, not a file"},
        {"loading.xml", DANGLING, "a link to nothing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::string base = vt_test_tmpdir();
        std::string folder = make_folder(base);
        std::string path = folder + "/" + row.path;
        // The existing demo.xml or loading.xml is removed first so that mkfifo or symlink can
        // create the path. For new paths the unlink fails and the failure is ignored.
        unlink(path.c_str());
        if (row.kind == FIFO)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink((base + "/nothing-here").c_str(), path.c_str()), 0);
        // The 20000 timeout together with the timed_out check turns a packer that blocks on the
        // FIFO into a failure instead of a hung test.
        VtRun r = vt_test_run({vt_test_tool("vtpack"), base + "/out.dpk", folder}, base, {}, 20000);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // The whole stderr must match exactly: the full path, the reason and a single newline.
        EXPECT_EQ(r.err, "vtpack: cannot pack " + path + ": " + row.why + "\n");
        struct stat st;
        EXPECT_NE(stat((base + "/out.dpk").c_str(), &st), 0) << "package written anyway";
    }
}

}  // namespace
