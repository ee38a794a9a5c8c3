// Packages from the independent test writer (tests/tools/make_packages.py):
// the project's writer must match its golden bytes, and the reader must give
// exactly the manifest's answer for every hostile package.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/dpk.h"
#include "vt_python.h"
#include "vt_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the package maker in the given mode with a fresh temporary folder as its output and returns
// that folder; a non-zero exit fails the test and prints the maker's output.
std::string run_writer(const std::string& mode) {
    std::string out = vt_test_tmpdir();
    VtRun r = vt_test_make_packages({mode, out}, out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return out;
}

// Decodes two hex digits per byte, so "0aff" gives {0x0a, 0xff}; an odd trailing digit is ignored.
Bytes from_hex(const std::string& hex) {
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

TEST(DpkPackages, WriterMatchesIndependentGolden) {
    std::string dir = run_writer("golden");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Works inside the maker's folder so each entry's directory stays the relative "src/", as in
    // the golden package; the old folder is restored before the next ASSERT, which could otherwise
    // return and leave it changed.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    DpkList* list = dpk_list_create();
    std::ifstream names("list.txt");
    std::vector<std::string> order;
    for (std::string n; std::getline(names, n);) {
        order.push_back(n);
        dpk_list_add(list, n.c_str(), "src/");
    }
    EXPECT_EQ(dpk_write(list, "ours.dpk"), 0);
    dpk_list_free(list);
    Bytes ours = vt_test_read_file("ours.dpk");
    Bytes golden = vt_test_read_file("golden.dpk");
    ASSERT_EQ(chdir(cwd), 0);
    // list.txt must hold exactly five names.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(ours, golden);

    FILE* f = fopen((dir + "/golden.dpk").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (const std::string& n : order) {
        uint32_t size = 0;
        uint8_t* data = dpk_read_entry(f, n.c_str(), &size);
        ASSERT_NE(data, nullptr) << n;
        EXPECT_EQ(Bytes(data, data + size), vt_test_read_file(dir + "/src/" + n)) << n;
        free(data);
    }
    fclose(f);
}

TEST(DpkPackages, HostileManifest) {
    std::string dir = run_writer("hostile");
    std::ifstream manifest(dir + "/manifest.txt");
    int rows = 0, absent = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream in(line);
        std::string file, name, expect;
        // Each manifest line is file, entry name and expectation, separated by tabs; the
        // expectation is either "absent" or "hex:" followed by the entry's bytes.
        ASSERT_TRUE(std::getline(in, file, '\t') && std::getline(in, name, '\t') && std::getline(in, expect));
        FILE* f = fopen((dir + "/" + file).c_str(), "rb");
        ASSERT_NE(f, nullptr) << file;
        uint32_t size = 0xDEADBEEF;
        uint8_t* data = dpk_read_entry(f, name.c_str(), &size);
        fclose(f);
        if (expect == "absent") {
            EXPECT_EQ(data, nullptr) << file << " " << name;
            // An absent entry must leave the caller's size untouched.
            EXPECT_EQ(size, 0xDEADBEEFu) << file << " " << name;
            ++absent;
        } else {
            ASSERT_EQ(expect.compare(0, 4, "hex:"), 0);
            ASSERT_NE(data, nullptr) << file << " " << name;
            EXPECT_EQ(Bytes(data, data + size), from_hex(expect.substr(4))) << file << " " << name;
        }
        // data is null for absent rows, and free accepts null.
        free(data);
        ++rows;
    }
    // Lower bounds, so an empty or cut manifest cannot pass vacuously.
    EXPECT_GE(rows, 38);
    EXPECT_GE(absent, 14);
}

}  // namespace
