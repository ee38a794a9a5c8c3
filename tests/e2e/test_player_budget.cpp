// The player on a package that would take gigabytes: it loads within its
// default memory budget, logs the nodes it leaves empty, and plays.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "database/loader_budget.h"
#include "player_support.h"
#include "vt_demo_xml.h"
#include "vt_test.h"

namespace {

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Largest resident size of a finished child so far, in bytes.
uint64_t children_peak() {
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace

// 4096 Effect2D of 512 x 512 in a package of a few KB would take about
// 7.5 GB; the player keeps to its budget (half the memory, at most 2 GiB)
// and plays the demo's one clip to its end.
TEST(PlayerBudget, EffectTexturesPastTheBudgetLoadEmpty) {
    std::string nodes;
    for (int i = 0; i < 4096; ++i) nodes += "<Effect2D name=\"e\" type=\"0\"/>";
    std::string demo = "<Demo title=\"big\" enable_texture_combiners=\"1\"><Resources>" + nodes +
                       "<Scene name=\"s\"></Scene></Resources><Timeline><Track1>" + vx_clip(1, 0, 100, 0, 0, 0) +
                       "</Track1></Timeline></Demo>";
    std::string loading = "<Demo title=\"l\"><Resources><Scene name=\"s\"></Scene></Resources></Demo>";
    std::string dir = vt_test_tmpdir();
    ASSERT_TRUE(vt_test_write_package(dir + "/big.dpk", {{"loading.xmlz", vt_test_compress_entry(loading)},
                                                         {"demo.xmlz", vt_test_compress_entry(demo)}}));
    ASSERT_LT(vt_test_read_file(dir + "/big.dpk").size(), 8000u);

    VtRun run = player_run(dir, {}, {}, {}, 180000);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> lines = player_lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Average frame rate was ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back(), "Average frame rate was 0.00 fps.");
    const int refused = count_of(run.out, "Effect2D e: over the memory budget, loaded empty.\n");
    EXPECT_GT(refused, 2000);
    EXPECT_LT(refused, 4096);
    // The program itself (SDL, the GL driver) comes on top of the budget.
    EXPECT_LT(children_peak(), loader_budget_default() + (400ull << 20));
}
