// The package writer and reader: golden bytes, lookups, the file list, and
// the writer's handling of missing sources and unsafe paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/dpk.h"
#include "vt_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs in a fresh temporary folder, so list directories stay short and relative.
class Dpk : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_cwd_ = buf;
        dir_ = vt_test_tmpdir();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_cwd_.c_str()), 0); }

    static void put(const std::string& path, const Bytes& b) { ASSERT_TRUE(vt_test_write_file(path, b)); }

    // The entry's bytes, or nullopt-style {false, {}} when absent; looked
    // up by walking the directory, through its whole index (dpk_index) and
    // through an index of the names wanted (dpk_index_names), which must
    // agree, faults included.
    enum Way { kWalked, kWhole, kNamed };
    static std::pair<bool, Bytes> lookup(const std::string& package, const char* name) {
        DpkFault walked_fault = DPK_READ;
        std::pair<bool, Bytes> walked = lookup_once(package, name, kWalked, &walked_fault);
        for (Way way : {kWhole, kNamed}) {
            DpkFault fault = DPK_READ;
            EXPECT_EQ(lookup_once(package, name, way, &fault), walked) << "indexed lookup " << way << " of " << name;
            EXPECT_EQ(fault, walked_fault) << "indexed lookup " << way << " of " << name;
        }
        return walked;
    }

    static std::pair<bool, Bytes> lookup_once(const std::string& package, const char* name, Way way, DpkFault* fault) {
        FILE* f = fopen(package.c_str(), "rb");
        if (!f) return {false, {}};
        const char* names[] = {"other", name, name};
        if (way == kWhole) dpk_index(f);
        if (way == kNamed) {
            EXPECT_TRUE(dpk_index_names(f, names, 3));
        }
        uint32_t size = 0xDEADBEEF;
        uint8_t* data = dpk_read_entry(f, name, &size);
        *fault = dpk_last_fault();
        dpk_forget(f);
        fclose(f);
        if (!data) {
            EXPECT_EQ(size, 0xDEADBEEFu) << "size written for an absent entry";
            return {false, {}};
        }
        Bytes b(data, data + size);
        free(data);
        return {true, b};
    }

    std::string old_cwd_, dir_;
};

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Bytes entry(const std::string& name, uint32_t start, uint32_t end) {
    Bytes e(32, 0);
    memcpy(e.data(), name.data(), std::min<size_t>(32, name.size()));
    Bytes s = be32(start), t = be32(end);
    e.insert(e.end(), s.begin(), s.end());
    e.insert(e.end(), t.begin(), t.end());
    return e;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kMagic = {0x44, 0x50, 0x01};

// A package of n entries, entry k named name_of(k) and holding the 4 bytes
// of k; with last_past_end, the last entry's bytes run 4 past the end.
Bytes numbered_package(uint32_t n, const std::function<std::string(uint32_t)>& name_of, bool last_past_end) {
    Bytes package = kMagic;
    const uint32_t data_at = 3 + 40 * (n + 1);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t start = data_at + 4 * k + (last_past_end && k == n - 1 ? 4 : 0);
        Bytes e = entry(name_of(k), start, start + 3);
        package.insert(package.end(), e.begin(), e.end());
    }
    package.insert(package.end(), 40, 0);
    for (uint32_t k = 0; k < n; ++k) {
        Bytes v = be32(k);
        package.insert(package.end(), v.begin(), v.end());
    }
    return package;
}

TEST_F(Dpk, EmptyListGivesFortyThreeBytes) {
    DpkList* list = dpk_list_create();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->capacity, 32u);
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(dpk_write(list, "e.dpk"), 0);
    dpk_list_free(list);
    EXPECT_EQ(vt_test_read_file("e.dpk"), cat({kMagic, Bytes(40, 0)}));
    struct stat st;
    ASSERT_EQ(stat("e.dpk", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(lookup("e.dpk", "demo.xmlz").first);
    EXPECT_FALSE(lookup("e.dpk", "").first);
}

TEST_F(Dpk, TwoFilesGoldenBytes) {
    Bytes ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, twenty(20);
    for (int i = 0; i < 20; ++i) twenty[i] = uint8_t(0xA0 + i);
    ASSERT_EQ(mkdir("in", 0700), 0);
    put("in/ten.bin", ten);
    put("in/twenty.bin", twenty);
    DpkList* list = dpk_list_create();
    dpk_list_add(list, "ten.bin", "in/");
    dpk_list_add(list, "twenty.bin", "in/");
    EXPECT_EQ(dpk_write(list, "two.dpk"), 0);
    dpk_list_free(list);
    Bytes expect = cat({kMagic, entry("ten.bin", 123, 132), entry("twenty.bin", 133, 152), Bytes(40, 0), ten, twenty});
    ASSERT_EQ(expect.size(), 153u);
    EXPECT_EQ(vt_test_read_file("two.dpk"), expect);
    EXPECT_EQ(lookup("two.dpk", "ten.bin"), std::make_pair(true, ten));
    EXPECT_EQ(lookup("two.dpk", "twenty.bin"), std::make_pair(true, twenty));
    EXPECT_FALSE(lookup("two.dpk", "ten").first);
    EXPECT_FALSE(lookup("two.dpk", "ten.bin.x").first);
}

TEST_F(Dpk, EmptyEntryAndLongNames) {
    std::string n32(32, 'n'), n40 = n32 + "EXTRA...";
    put("empty", {});
    put(n32, {7, 7, 7});
    DpkList* list = dpk_list_create();
    dpk_list_add(list, "empty", "./");
    dpk_list_add(list, n32.c_str(), "");
    dpk_list_add(list, n40.c_str(), "./");  // same first 32 characters: dropped
    EXPECT_EQ(list->count, 2u);
    EXPECT_EQ(dpk_write(list, "p.dpk"), 0);
    dpk_list_free(list);
    Bytes expect = cat({kMagic, entry("empty", 123, 122), entry(n32, 123, 125), Bytes(40, 0), {7, 7, 7}});
    EXPECT_EQ(vt_test_read_file("p.dpk"), expect);
    auto e = lookup("p.dpk", "empty");
    EXPECT_TRUE(e.first);  // present, though empty
    EXPECT_TRUE(e.second.empty());
    EXPECT_EQ(lookup("p.dpk", n32.c_str()), std::make_pair(true, Bytes{7, 7, 7}));
    EXPECT_EQ(lookup("p.dpk", n40.c_str()), std::make_pair(true, Bytes{7, 7, 7}));  // matches on 32
    EXPECT_FALSE(lookup("p.dpk", n32.substr(0, 31).c_str()).first);
}

TEST_F(Dpk, ListDropsDuplicatesAndDoubles) {
    DpkList* list = dpk_list_create();
    dpk_list_add(list, "a", "x/");
    dpk_list_add(list, "a", "y/");
    EXPECT_EQ(list->count, 1u);
    EXPECT_STREQ(list->items[0].directory, "x/");
    for (int i = 1; i < 32; ++i) dpk_list_add(list, ("f" + std::to_string(i)).c_str(), "d/");
    EXPECT_EQ(list->count, 32u);
    EXPECT_EQ(list->capacity, 32u);
    dpk_list_add(list, "one-more", "d/");
    EXPECT_EQ(list->count, 33u);
    EXPECT_EQ(list->capacity, 64u);
    EXPECT_EQ(std::string(list->items[32].name), "one-more");
    // 32-character fields are filled without a terminator and stay bounded.
    std::string d40(40, 'd');
    dpk_list_add(list, std::string(40, 'q').c_str(), d40.c_str());
    EXPECT_EQ(std::string(list->items[33].name, 32), std::string(32, 'q'));
    EXPECT_EQ(std::string(list->items[33].directory, 32), std::string(32, 'd'));
    dpk_list_free(list);
}

// Many names, each given three times over growths of the list: the first
// of each is kept, in the order given, names alike in 32 characters as one.
TEST_F(Dpk, ListKeepsFirstOfEachNameAcrossGrowth) {
    DpkList* list = dpk_list_create();
    const std::string long_name(32, 'L');
    for (const char* directory : {"a/", "b/", "c/"}) {
        for (int k = 0; k < 3000; ++k) dpk_list_add(list, ("n" + std::to_string(k)).c_str(), directory);
        dpk_list_add(list, (long_name + directory).c_str(), directory);
        dpk_list_add(list, "", directory);
    }
    ASSERT_EQ(list->count, 3002u);
    for (uint32_t k = 0; k < 3000; ++k) {
        EXPECT_EQ(std::string(list->items[k].name), "n" + std::to_string(k));
        EXPECT_STREQ(list->items[k].directory, "a/");
    }
    EXPECT_EQ(std::string(list->items[3000].name, 32), long_name);
    EXPECT_STREQ(list->items[3001].name, "");
    EXPECT_STREQ(list->items[3001].directory, "a/");
    dpk_list_free(list);
}

TEST_F(Dpk, MissingSourceIsReportedAndCounted) {
    put("real", {1, 2, 3});
    DpkList* list = dpk_list_create();
    dpk_list_add(list, "gone.png", "nowhere/");
    dpk_list_add(list, "real", "");
    dpk_list_add(list, "in", "./");  // a folder: not readable as a file
    ASSERT_EQ(mkdir("in", 0700), 0);
    testing::internal::CaptureStdout();
    int failures = dpk_write(list, "m.dpk");
    std::string out = testing::internal::GetCapturedStdout();
    dpk_list_free(list);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(out, "Error: cannot open nowhere/gone.png!\nError: cannot open ./in!\n");
    EXPECT_EQ(lookup("m.dpk", "gone.png"), std::make_pair(true, Bytes{'0', 0}));
    EXPECT_EQ(lookup("m.dpk", "real"), std::make_pair(true, Bytes{1, 2, 3}));
    EXPECT_EQ(lookup("m.dpk", "in"), std::make_pair(true, Bytes{'0', 0}));
}

TEST_F(Dpk, WriterNeverFollowsALinkAndSetsOwnerOnlyMode) {
    put("target", {9, 9});
    ASSERT_EQ(symlink("target", "link.dpk"), 0);
    DpkList* list = dpk_list_create();
    EXPECT_NE(dpk_write(list, "link.dpk"), 0);
    EXPECT_EQ(vt_test_read_file("target"), (Bytes{9, 9}));
    EXPECT_NE(dpk_write(list, "no/such/folder/x.dpk"), 0);

    put("old.dpk", Bytes(100, 1));
    ASSERT_EQ(chmod("old.dpk", 0644), 0);
    EXPECT_EQ(dpk_write(list, "old.dpk"), 0);
    struct stat st;
    ASSERT_EQ(stat("old.dpk", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 43);
    dpk_list_free(list);
}

// Hand-made directories: the reader stops at the terminator and at the end
// of the file, and refuses offsets that the file cannot back.
TEST_F(Dpk, ReaderTable) {
    Bytes data = {'h', 'e', 'l', 'l', 'o'};
    struct Row {
        const char* what;
        Bytes package;
        const char* name;
        bool present;
        Bytes bytes;
    } rows[] = {
        {"plain", cat({kMagic, entry("a", 83, 87), Bytes(40, 0), data}), "a", true, data},
        {"offsets taken as they stand", cat({kMagic, entry("a", 84, 85), Bytes(40, 0), data}), "a", true, {'e', 'l'}},
        {"overlap",
         cat({kMagic, entry("a", 123, 127), entry("b", 124, 125), Bytes(40, 0), data}),
         "b",
         true,
         {'e', 'l'}},
        {"first duplicate wins",
         cat({kMagic, entry("a", 123, 124), entry("a", 125, 127), Bytes(40, 0), data}),
         "a",
         true,
         {'h', 'e'}},
        {"stops at terminator", cat({kMagic, Bytes(40, 0), entry("a", 0, 2), data}), "a", false, {}},
        {"no terminator", cat({kMagic, entry("b", 0, 2)}), "a", false, {}},
        {"cut after the name", cat({kMagic, Bytes{'a'}, Bytes(31, 0), Bytes{0, 0, 0}}), "a", false, {}},
        {"cut inside the name", cat({kMagic, Bytes{'a', 0, 0}}), "a", false, {}},
        {"only the magic", kMagic, "a", false, {}},
        {"nothing", {}, "a", false, {}},
        {"end far below start", cat({kMagic, entry("a", 83, 10), Bytes(40, 0), data}), "a", false, {}},
        {"end one below start", cat({kMagic, entry("a", 83, 82), Bytes(40, 0), data}), "a", true, {}},
        {"empty at the end of file", cat({kMagic, entry("a", 88, 87), Bytes(40, 0), data}), "a", true, {}},
        {"start past end of file", cat({kMagic, entry("a", 89, 90), Bytes(40, 0), data}), "a", false, {}},
        {"runs one past end of file", cat({kMagic, entry("a", 83, 88), Bytes(40, 0), data}), "a", false, {}},
        {"huge offsets", cat({kMagic, entry("a", 0xFFFFFFF0u, 0xFFFFFFFFu), Bytes(40, 0), data}), "a", false, {}},
        {"size wraps to 0: empty", cat({kMagic, entry("a", 0, 0xFFFFFFFFu), Bytes(40, 0), data}), "a", true, {}},
        {"magic not examined",
         cat({Bytes{'x', 'y', 'z'}, entry("a", 83, 84), Bytes(40, 0), data}),
         "a",
         true,
         {'h', 'e'}},
    };
    for (const Row& r : rows) {
        put("r.dpk", r.package);
        auto got = lookup("r.dpk", r.name);
        EXPECT_EQ(got.first, r.present) << r.what;
        EXPECT_EQ(got.second, r.bytes) << r.what;
    }
    EXPECT_EQ(dpk_read_entry(nullptr, "a", nullptr), nullptr);
}

// A directory larger than 65,536 entries is indexed whole: a name beyond
// that many is found through the index (the directory changed on disk after
// indexing still gives the indexed entry), and the first entry of a name
// wins on either side of that count, through the index and walked.
TEST_F(Dpk, LargeDirectoryIsIndexedWhole) {
    const uint32_t n = 70000;
    auto name_of = [](uint32_t k) { return "e" + std::to_string(k); };
    // Entry k holds the 4 bytes of k; the duplicates hold those of their
    // own position.
    const std::vector<std::pair<uint32_t, uint32_t>> duplicates = {{10, 68000}, {66000, 69000}, {65535, 65536}};
    auto listed_name = [&](uint32_t k) {
        for (const auto& d : duplicates)
            if (d.second == k) return name_of(d.first);
        return name_of(k);
    };
    put("big.dpk", numbered_package(n, listed_name, false));

    FILE* f = fopen("big.dpk", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_GE(dpk_index(f), uint64_t{n} * 40);
    // The last name is changed on disk: only the index still knows it.
    FILE* w = fopen("big.dpk", "r+b");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(fseek(w, 3 + 40 * (n - 1), SEEK_SET), 0);
    ASSERT_EQ(fputc('X', w), 'X');
    ASSERT_EQ(fclose(w), 0);
    auto read = [&](const std::string& name) -> std::pair<bool, Bytes> {
        uint32_t size = 0;
        uint8_t* data = dpk_read_entry(f, name.c_str(), &size);
        if (!data) return {false, {}};
        Bytes b(data, data + size);
        free(data);
        return {true, b};
    };
    EXPECT_EQ(read(name_of(n - 1)), std::make_pair(true, be32(n - 1)));
    for (uint32_t k : {0u, 65535u, 65537u, 65600u, 69999u - 1})
        EXPECT_EQ(read(name_of(k)), std::make_pair(true, be32(k))) << k;
    for (const auto& d : duplicates) EXPECT_EQ(read(name_of(d.first)), std::make_pair(true, be32(d.first)));
    EXPECT_FALSE(read(name_of(n)).first);
    EXPECT_EQ(dpk_last_fault(), DPK_ABSENT);
    dpk_forget(f);
    // Walked again: the changed name is gone, the duplicates still resolve
    // to the first.
    EXPECT_FALSE(read(name_of(n - 1)).first);
    for (const auto& d : duplicates) EXPECT_EQ(read(name_of(d.first)), std::make_pair(true, be32(d.first)));
    fclose(f);
}

}  // namespace

namespace {

// The index of the names wanted, over a large directory with duplicates: one
// reading of the directory, after which no lookup of those names reads it;
// the first entry of a name wins; a name not there is known absent; an
// entry that cannot be read is not read again (it fails the same way even
// once the file would back it) and its fault is told as repeated; names
// given again add to those held, with one more reading; another name walks.
TEST_F(Dpk, NamesIndexReadsTheDirectoryOnce) {
    const uint32_t n = 50000;
    // Entry 40000 repeats the name of 7, and the last one's bytes run past
    // the end of the file.
    auto name_of = [](uint32_t k) { return k == 40000 ? "e7" : "e" + std::to_string(k); };
    put("big.dpk", numbered_package(n, name_of, true));
    const std::string last = "e" + std::to_string(n - 1);
    const char* wanted[] = {"e0", "e7", "e12345", "absent", last.c_str(), "e0", nullptr};

    FILE* f = fopen("big.dpk", "rb");
    ASSERT_NE(f, nullptr);
    uint64_t before = dpk_directory_reads();
    ASSERT_TRUE(dpk_index_names(f, wanted, 7));
    EXPECT_EQ(dpk_directory_reads() - before, n);
    auto read = [&](const char* name) -> std::pair<bool, Bytes> {
        uint32_t size = 0;
        uint8_t* data = dpk_read_entry(f, name, &size);
        if (!data) return {false, {}};
        Bytes b(data, data + size);
        free(data);
        return {true, b};
    };
    before = dpk_directory_reads();
    for (int round = 0; round < 100; ++round) {
        EXPECT_EQ(read("e0"), std::make_pair(true, be32(0)));
        EXPECT_EQ(read("e7"), std::make_pair(true, be32(7)));
        EXPECT_EQ(read("e12345"), std::make_pair(true, be32(12345)));
        EXPECT_FALSE(read("absent").first);
        EXPECT_EQ(dpk_last_fault(), DPK_ABSENT);
    }
    EXPECT_EQ(dpk_directory_reads() - before, 0u);
    EXPECT_FALSE(read(last.c_str()).first);
    EXPECT_EQ(dpk_last_fault(), DPK_PAST_END);
    EXPECT_FALSE(dpk_last_fault_repeated());
    // The file grows to back the entry: it is not read again.
    FILE* w = fopen("big.dpk", "ab");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(fwrite("abcd", 1, 4, w), 4u);
    ASSERT_EQ(fclose(w), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(read(last.c_str()).first);
        EXPECT_EQ(dpk_last_fault(), DPK_PAST_END);
        EXPECT_TRUE(dpk_last_fault_repeated());
    }
    EXPECT_EQ(read("e7"), std::make_pair(true, be32(7)));
    EXPECT_FALSE(dpk_last_fault_repeated());
    // A name not held walks the directory.
    before = dpk_directory_reads();
    EXPECT_EQ(read("e49000"), std::make_pair(true, be32(49000)));
    EXPECT_EQ(dpk_directory_reads() - before, 49001u);
    // Given again, with the ones held: one more reading, and both found.
    const char* more[] = {"e49000", "e7"};
    before = dpk_directory_reads();
    ASSERT_TRUE(dpk_index_names(f, more, 2));
    EXPECT_EQ(dpk_directory_reads() - before, n);
    before = dpk_directory_reads();
    EXPECT_EQ(read("e49000"), std::make_pair(true, be32(49000)));
    EXPECT_EQ(read("e7"), std::make_pair(true, be32(7)));
    EXPECT_FALSE(read(last.c_str()).first);
    EXPECT_TRUE(dpk_last_fault_repeated());
    EXPECT_EQ(dpk_directory_reads() - before, 0u);
    dpk_forget(f);
    // Forgotten: walked again, and the grown file now backs the last entry.
    EXPECT_EQ(read(last.c_str()), std::make_pair(true, Bytes{'a', 'b', 'c', 'd'}));
    fclose(f);
}

}  // namespace
