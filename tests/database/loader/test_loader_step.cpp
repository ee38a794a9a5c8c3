// Opening description entries, the section walk, dispatch and progress.
#include <cstdlib>

#include "database/loader/loader_util.h"
#include "loader_fixture.h"
#include "runtime/base/log.h"
#include "runtime/base/sys.h"

namespace {

// Builds n empty <x/> elements. They are of no kind the loader knows, yet each still counts as one
// node and one progress step, so n sets the denominator exactly.
std::string unknown_nodes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<x/>";
    return s;
}

// Runs a whole load of the given text and returns every value the steps reported, in order. The
// last value is 100 once the section walk has ended.
std::vector<int> progress_of(const std::string& xml) {
    LtDemo d(xml);
    return d.run();
}

// Each node's step reports done*100/total, truncated and held at 99; one more step then reports
// 100. With 3 nodes, 100/3 gives 33 and 200/3 gives 66, while 300/3 = 100 is held at 99. With 7
// nodes, 400/7 = 57.1 gives 57.
TEST(LoaderStep, ProgressSequences) {
    EXPECT_EQ(progress_of(lt_doc("<s>" + unknown_nodes(3) + "</s>")), (std::vector<int>{33, 66, 99, 100}));
    EXPECT_EQ(progress_of(lt_doc("<s>" + unknown_nodes(4) + "</s>")), (std::vector<int>{25, 50, 75, 99, 100}));
    EXPECT_EQ(progress_of(lt_doc("<s>" + unknown_nodes(7) + "</s>")),
              (std::vector<int>{14, 28, 42, 57, 71, 85, 99, 100}));
    EXPECT_EQ(progress_of(lt_doc("<s>" + unknown_nodes(10) + "</s>")),
              (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 99, 100}));
}

// Two sections of 50 nodes make one walk of 100 steps plus the final 100. Progress runs on across
// the section boundary instead of restarting at the second section.
TEST(LoaderStep, HundredNodesInSinglePrecision) {
    std::vector<int> p = progress_of(lt_doc("<a>" + unknown_nodes(50) + "</a><b>" + unknown_nodes(50) + "</b>"));
    ASSERT_EQ(p.size(), 101u);
    for (int i = 1; i <= 100; ++i) {
        // The expectation is computed in single precision, as the loader's is. A step whose float
        // quotient lands just below the whole number truncates one lower.
        int expected = static_cast<int>(static_cast<float>(i) / 100.0f * 100.0f);
        EXPECT_EQ(p[i - 1], expected < 99 ? expected : 99) << "step " << i;
    }
    // Step 53 reports 52 and step 59 reports 58, because in float 53/100*100 and 59/100*100 fall
    // just under the whole number.
    EXPECT_EQ(p[52], 52);  // step 53
    EXPECT_EQ(p[58], 58);  // step 59
    EXPECT_EQ(p[100], 100);
}

// With one node, 1*100/1 = 100 is held at 99. The next step finds no section left and gives 100.
// Later steps keep returning 100 without counting any further nodes.
TEST(LoaderStep, StepAfterEndReturns100) {
    LtDemo d(lt_doc("<s><x/></s>"));
    EXPECT_EQ(d.step(), 99);
    EXPECT_EQ(d.step(), 100);
    EXPECT_EQ(d.load.section, nullptr);
    EXPECT_EQ(d.step(), 100);
    EXPECT_EQ(d.load.nodes_done, 1);
}

TEST(LoaderStep, DocumentDefaults) {
    // Each case gives the document text and then the expected texture-combiner setting, title and
    // node total after opening. A null title stands for the 100-character one.
    struct Case {
        std::string text;
        int combiners;
        const char* title;
        int total;
    } cases[] = {
        {"<d enable_texture_combiners=\"0\" title=\"My demo\"><s><x/></s></d>", 0, "My demo", 1},
        {"<d enable_texture_combiners=\"258\" title=\"t\"></d>", 2, "t", 0},
        {"<d><s/></d>", 1, "demo", 0},
        {"", 1, "demo", 0},
        {"just text", 1, "demo", 0},
        {"<d title=\"" + std::string(100, 'T') + "\"/>", 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        LtDemo d(c.text);
        ASSERT_NE(d.demo(), nullptr);
        // "258" is read as 2, so only the low 8 bits of the setting are kept. Missing, empty or
        // non-XML documents fall back to 1 and the title "demo".
        EXPECT_EQ(d.demo()->enable_texture_combiners, c.combiners) << c.text;
        // A title longer than its field is cut to 63 characters rather than refused.
        if (c.title)
            EXPECT_STREQ(d.demo()->title, c.title);
        else
            EXPECT_EQ(std::string(d.demo()->title), std::string(63, 'T'));
        EXPECT_STREQ(d.demo()->music, "");
        EXPECT_EQ(d.demo()->music_start, 0u);
        // node_total is known before any step runs. It counts the children of every section, so
        // "<s/>" alone gives 0.
        EXPECT_EQ(d.load.node_total, c.total);
        std::vector<int> p = d.run();
        // A document with no nodes may report no steps at all, but any steps it does report end on
        // 100.
        EXPECT_TRUE(p.empty() || p.back() == 100);
    }
}

// Entries that must read as missing: the demo is empty with the defaults.
TEST(LoaderStep, DamagedEntriesAreMissing) {
    // good is the compressed form of a two-node document. Each case below damages it or replaces
    // it outright.
    std::string xml = lt_doc("<s><x/><x/></s>");
    std::vector<uint8_t> good = vt_test_compress_entry(xml);
    // Overwrites the first four bytes, the little-endian stated length, so one entry can claim a
    // length one off either way or far too large. For example, l = 0x80000000 writes the bytes 00
    // 00 00 80.
    auto with_length = [&](uint32_t l) {
        std::vector<uint8_t> e = good;
        for (int i = 0; i < 4; ++i) e[i] = static_cast<uint8_t>(l >> (8 * i));
        return e;
    };
    // Dropping the last 6 bytes cuts into the compressed data itself, not only its trailer.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 6);
    // This entry inflates to one byte over 16 MiB, which is turned away even though the stream is
    // whole.
    std::vector<uint8_t> big = vt_test_compress_entry(std::vector<uint8_t>((16u << 20) + 1, ' '));
    // The first cases are no bytes at all, two bytes, and a claimed length of 5 with a one-byte
    // stream. The cases built above follow them.
    std::vector<std::vector<uint8_t>> entries = {
        {},
        {'0', 0},
        {5, 0, 0, 0, 0x78},
        with_length(static_cast<uint32_t>(xml.size()) - 1),
        with_length(static_cast<uint32_t>(xml.size()) + 1),
        with_length(0xFFFFFFFFu),
        with_length(0x80000000u),
        truncated,
        big,
    };
    // Every damaged entry must leave the load as if the entry were absent: no root, no section, no
    // node total, and a default demo.
    for (size_t i = 0; i < entries.size(); ++i) {
        FILE* f = lt_open_package({{"demo.xmlz", entries[i]}});
        ASSERT_NE(f, nullptr);
        DemoLoad load = {};
        loader_open_entry(f, "demo.xmlz", &load);
        EXPECT_EQ(load.root, nullptr) << "entry " << i;
        EXPECT_EQ(load.section, nullptr);
        EXPECT_EQ(load.node_total, 0);
        ASSERT_NE(load.demo, nullptr);
        EXPECT_STREQ(load.demo->title, "demo");
        EXPECT_EQ(load.demo->enable_texture_combiners, 1);
        // Freeing is still needed when nothing parsed, because load.demo was created with its
        // defaults.
        loader_free_demo(load.root, load.demo, nullptr);
        std::fclose(f);
    }
}

// An entry that is there but cannot be read, in a package or as a
// description, is logged once with the reason, at the description's first
// step; one that is not there logs nothing.
TEST(LoaderStep, UnreadableEntriesSayWhy) {
    // A compressed one-node document is stored in a package after an entry named "other".
    const std::vector<uint8_t> entry = vt_test_compress_entry(lt_doc("<s><x/></s>"));
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_package(dir + "/g.dpk", {{"other", {1, 2, 3}}, {"demo.xmlz", entry}}));
    // The entry is stored last, so good.size() - entry.size() is where its bytes begin in the
    // file.
    const std::vector<uint8_t> good = vt_test_read_file(dir + "/g.dpk");
    std::vector<uint8_t> absurd = good;
    absurd[3 + 40 + 36] = 0x7f;  // demo.xmlz ends 2 GB on
    // Byte 3 of the entry is the top byte of its little-endian length. Setting it to 0x40 adds 1
    // << 30 to the short document's length, which the expected message rebuilds from bytes 0 and
    // 1.
    std::vector<uint8_t> claims = good;
    claims[good.size() - entry.size() + 3] = 0x40;  // over 1 GiB inflated
    std::vector<uint8_t> garbled = good;
    garbled[good.size() - entry.size() + 6] ^= 0xff;  // the zlib stream
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string line;
    };
    // Each case pairs a package with the one line expected at the first step. The "absent" case
    // keeps the package whole but asks for a name it does not hold, so nothing is logged.
    const Case cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 10),
         "Entry demo.xmlz cannot be read: its bytes run past the end of the package.\n"},
        {"absurd size", absurd, "Entry demo.xmlz cannot be read: its bytes run past the end of the package.\n"},
        {"no terminator", std::vector<uint8_t>(good.begin(), good.begin() + 3 + 40),
         "Entry demo.xmlz cannot be read: the package's directory has no end.\n"},
        {"claims too much", claims,
         "Entry demo.xmlz is damaged: it claims " + std::to_string((1u << 30) + entry[0] + (entry[1] << 8)) +
             " bytes inflated, more than the 16777216 allowed.\n"},
        {"garbled", garbled,
         "Entry demo.xmlz is damaged: it does not inflate to the " + std::to_string(entry[0] + (entry[1] << 8)) +
             " bytes it claims.\n"},
        {"absent", good, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(vt_test_write_file(dir + "/d.dpk", c.bytes));
        FILE* f = std::fopen((dir + "/d.dpk").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        DemoLoad load = {};
        // Clears any repeat count the log is holding, so output left over from an earlier case
        // cannot appear in this capture.
        log_flush_repeats();
        testing::internal::CaptureStdout();
        // The open is captured on its own to show that it stays silent. The reason appears only
        // once stepping begins.
        loader_open_entry(f, c.line.empty() ? "elsewhere" : "demo.xmlz", &load);
        const std::string opened = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        // Two steps both return 100. The first logs the reason and the second must not log it
        // again.
        EXPECT_EQ(loader_step(f, &load, nullptr, 0, 0, 1), 100);
        EXPECT_EQ(loader_step(f, &load, nullptr, 0, 0, 1), 100);
        const std::string stepped = testing::internal::GetCapturedStdout();
        EXPECT_EQ(opened, "");
        EXPECT_EQ(stepped, c.line);
        EXPECT_EQ(load.root, nullptr);
        loader_free_demo(load.root, load.demo, nullptr);
        std::fclose(f);
    }
}

TEST(LoaderStep, InflateChecksLengthBothWays) {
    std::vector<uint8_t> e = vt_test_compress_entry(std::string("hello"));
    // len starts at 99 so the test shows that the call overwrites it with the inflated length, 5.
    uint32_t len = 99;
    uint8_t* out = loader_inflate_entry(e.data(), static_cast<uint32_t>(e.size()), &len);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(len, 5u);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "hello");
    std::free(out);
    // The stream is read only within the entry: one cut inside its data
    // fails (the Adler-32 trailer is not checked, so cutting that is harmless).
    EXPECT_EQ(loader_inflate_entry(e.data(), static_cast<uint32_t>(e.size()) - 6, &len), nullptr);
    // Five bytes hold the length and only one byte of stream, so nothing can inflate.
    EXPECT_EQ(loader_inflate_entry(e.data(), 5, &len), nullptr);
    // Null data with a non-zero size gives null.
    EXPECT_EQ(loader_inflate_entry(nullptr, 10, &len), nullptr);
}

TEST(LoaderStep, MissingDemoEntryGivesEmptyDemo) {
    FILE* f = lt_open_package({{"other", vt_test_compress_entry(lt_doc("<s><x/></s>"))}});
    DemoLoad load = {};
    loader_open_entry(f, "demo.xmlz", &load);
    EXPECT_EQ(load.root, nullptr);
    EXPECT_EQ(load.section, nullptr);
    ASSERT_NE(load.demo, nullptr);
    EXPECT_STREQ(load.demo->title, "demo");
    EXPECT_EQ(load.demo->enable_texture_combiners, 1);
    EXPECT_STREQ(load.demo->music, "");
    EXPECT_EQ(load.demo->music_start, 0u);
    // With no entry there is nothing to walk, so the very first step already reports 100.
    EXPECT_EQ(loader_step(f, &load, nullptr, 0, 0, 1), 100);
    loader_free_demo(load.root, load.demo, nullptr);
    std::fclose(f);
}

// Nodes of the two section kinds are told apart by Variable records: every
// <Variable/> that loads takes a slot.
int variables_loaded(LtDemo& d) { return d.demo()->variables->count; }

TEST(LoaderStep, SectionOrders) {
    {
        // Sections n, Music, LoadingScreen and m hold one, one, one and two Variables, so
        // node_total counts five children.
        LtDemo d(
            lt_doc("<n><Variable/></n><Music file=\"song.ogg\" offset=\"1234\"><Variable/></Music>"
                   "<LoadingScreen file=\"ls\"><Variable/></LoadingScreen><m><Variable/><Variable/></m>"));
        EXPECT_EQ(d.load.node_total, 5);
        std::vector<int> p = d.run();
        // Only the three Variables of n and m load as nodes. The Music and LoadingScreen sections
        // after them are read for their attributes. Progress therefore goes 1/5, 2/5, 3/5, then
        // 100.
        EXPECT_EQ(p, (std::vector<int>{20, 40, 60, 100}));
        EXPECT_STREQ(d.demo()->music, "song.ogg");
        EXPECT_EQ(d.demo()->music_start, 1234u);
        EXPECT_STREQ(d.demo()->loading_screen, "ls");
        EXPECT_EQ(variables_loaded(d), 3);
    }
    {  // Music first: loaded as nodes, attributes ignored.
        LtDemo d(lt_doc("<Music file=\"a.ogg\" offset=\"5\"><Variable/><Variable/></Music>"));
        d.run();
        EXPECT_STREQ(d.demo()->music, "");
        EXPECT_EQ(d.demo()->music_start, 0u);
        EXPECT_EQ(variables_loaded(d), 2);
    }
    {  // Two Music sections after nodes: the second's children load.
        LtDemo d(
            lt_doc("<n><x/></n><Music file=\"a.ogg\"><Variable/></Music><Music file=\"b.ogg\"><Variable/>"
                   "</Music>"));
        d.run();
        EXPECT_STREQ(d.demo()->music, "a.ogg");
        EXPECT_EQ(variables_loaded(d), 1);
    }
    {  // Two LoadingScreen sections: the second loads as nodes.
        LtDemo d(lt_doc("<n/><LoadingScreen file=\"a\"/><LoadingScreen file=\"b\"><Variable/></LoadingScreen>"));
        d.run();
        EXPECT_STREQ(d.demo()->loading_screen, "a");
        EXPECT_EQ(variables_loaded(d), 1);
    }
    {  // LoadingScreen then Music: the Music section loads as nodes.
        LtDemo d(lt_doc("<n/><LoadingScreen file=\"a\"/><Music file=\"m.ogg\"><Variable/></Music>"));
        d.run();
        EXPECT_STREQ(d.demo()->music, "");
        EXPECT_EQ(variables_loaded(d), 1);
    }
    {  // Empty sections are walked past; a Music section without "file".
        // Only d's one <x/> counts, so 1/1 is held at 99 and then 100 follows. The Music section
        // still sets its offset, 7, but with no file it leaves music empty.
        LtDemo d(lt_doc("<a/><b/><Music offset=\"7\"/><c/><d><x/></d><e/>"));
        EXPECT_EQ(d.run(), (std::vector<int>{99, 100}));
        EXPECT_STREQ(d.demo()->music, "");
        EXPECT_EQ(d.demo()->music_start, 7u);
    }
}

TEST(LoaderStep, MusicNameMustLieBelowTheFolder) {
    // Names that climb out with "..", start at a root, carry a drive letter or a double-backslash
    // prefix, hold a tab, or are "." or ".." alone keep nothing. A colon after more than one
    // letter, as in "ab:c.ogg", is kept.
    struct Case {
        std::string name;
        const char* kept;
    } cases[] = {
        {"song.ogg", "song.ogg"},
        {"../x.ogg", ""},
        {"/dev/stdin", ""},
        {"a/b.ogg", "a/b.ogg"},
        {"a\\b.ogg", "a\\b.ogg"},
        {"c:song.ogg", ""},
        {".hidden", ".hidden"},
        {"tab\tname", ""},
        {"", ""},
        {"x.ogg.", "x.ogg."},
        {".", ""},
        {"..", ""},
        {"music/t.ogg", "music/t.ogg"},
        {"a/../../x.ogg", ""},
        {"\\\\host\\x.ogg", ""},
        {"C:\\x.ogg", ""},
        {"ab:c.ogg", "ab:c.ogg"},
        {"./t.ogg", "./t.ogg"},
    };
    for (const Case& c : cases) {
        // The Music section follows a node section, so its attributes are read rather than its
        // children.
        LtDemo d(lt_doc("<n/><Music file=\"" + c.name + "\"/>"));
        d.run();
        EXPECT_STREQ(d.demo()->music, c.kept) << c.name;
    }
    // A 40-character name is cut to 31 characters rather than refused.
    LtDemo d(lt_doc("<n/><Music file=\"" + std::string(40, 'm') + "\"/>"));
    d.run();
    EXPECT_EQ(std::string(d.demo()->music), std::string(31, 'm'));
}

TEST(LoaderStep, NodeNamesComparedExactly) {
    // The document has seven children, hence seven steps plus the final 100. Only "Variable" spelt
    // exactly loads one. Among the Track-like names, only "Track3" places a clip, and it lands in
    // clips[2].
    LtDemo d(
        lt_doc("<s><variable/><Variable/><Variables/><></><Track3><c id=\"1\" length=\"100\"/></Track3>"
               "<TrackXYZ/><Track/></s>"));
    std::vector<int> p = d.run();
    EXPECT_EQ(p.size(), 8u);
    EXPECT_EQ(variables_loaded(d), 1);
    EXPECT_EQ(d.demo()->timeline->clips[2]->count, 1);
}

}  // namespace
