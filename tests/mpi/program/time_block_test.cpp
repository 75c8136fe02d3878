// relaxbench-mpi --time-block T as its users run it: for groups of T
// sweeps, runs that end inside the first group, with it, just after it and
// long after, every rank and thread count gives the single-process
// kernel's gosa and final solution bit for bit; a split whose ranks own
// fewer rows than the halo is deep is refused before anything runs; and
// both reports say which sweeps ran.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "kernel/relax_kernel.h"
#include "mpi_runs.h"
#include "support/child_process.h"

namespace {

using testing_support::ChildResult;

struct BlockedCase {
    std::int32_t imax, jmax, kmax;
    int ranks;
    int threads;
    std::vector<std::int32_t> timeBlocks = {2, 3, 4, 7};
    const char* decomposition = "";  // "" for the default
    std::int32_t blockRows = 0;      // 0: not given
    const char* kernel = "";         // "" for the default
};

std::string gridOf(const BlockedCase& c) {
    return std::to_string(c.imax) + "x" + std::to_string(c.jmax) + "x" + std::to_string(c.kmax);
}

std::string nameOf(const BlockedCase& c) {
    std::string name = gridOf(c) + "_" + std::to_string(c.ranks) + "_ranks_" + std::to_string(c.threads) + "_threads";
    if (*c.decomposition != '\0') name += std::string("_") + c.decomposition;
    if (c.blockRows > 0) name += "_rows_" + std::to_string(c.blockRows);
    if (*c.kernel != '\0') name += std::string("_") + c.kernel;
    if (c.timeBlocks != BlockedCase{}.timeBlocks) {
        name += "_time_block";
        for (const std::int32_t t : c.timeBlocks) name += "_" + std::to_string(t);
    }
    return name;
}

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << nameOf(c); }

// Whether some split of the ranks leaves every rank's neighbours at least
// T rows or planes along each direction it splits, so that they fill its
// halo; blocked, 1d splits whole planes.
bool haloFillable(const BlockedCase& c, std::int32_t timeBlock) {
    const std::int32_t rows = c.jmax - 2, planes = c.kmax - 2;
    const bool wholePlanes = std::string(c.decomposition) == "1d";
    for (int pj = 1; pj <= c.ranks; ++pj) {
        const int pk = c.ranks / pj;
        if (c.ranks % pj != 0 || (wholePlanes && pj > 1) || pj > rows || pk > planes) continue;
        if ((pj == 1 || rows / pj >= timeBlock) && (pk == 1 || planes / pk >= timeBlock)) return true;
    }
    return false;
}

std::vector<std::string> optionsOf(const BlockedCase& c, std::int32_t timeBlock, std::int32_t sweeps) {
    std::vector<std::string> options{"--json", "--grid", gridOf(c), "--sweeps", std::to_string(sweeps),
                                     "--time-block", std::to_string(timeBlock), "--threads", std::to_string(c.threads),
                                     "--repeat", "1", "--warmup", "0"};
    if (*c.decomposition != '\0') options.insert(options.end(), {"--decomposition", c.decomposition});
    if (c.blockRows > 0) options.insert(options.end(), {"--block-rows", std::to_string(c.blockRows)});
    if (*c.kernel != '\0') options.insert(options.end(), {"--kernel", c.kernel});
    return options;
}

class TimeBlocked : public testing::TestWithParam<BlockedCase> {};

// Each T with 1, T - 1, T, T + 1 and 200 sweeps: the first group cut
// short, one whole group, one and a group of one, many groups. A split
// that cannot take T is refused whatever the sweeps: one run tells.
TEST_P(TimeBlocked, GivesTheSingleProcessBitsOrIsRefusedForTheSplit) {
    const BlockedCase& c = GetParam();
    RelaxKernel kernel = availableRelaxKernels().back();
    if (*c.kernel != '\0' && !availableRelaxKernelNamed(c.kernel, kernel)) GTEST_SKIP() << "no " << c.kernel;
    std::map<std::int32_t, Outcome> single;  // by sweeps
    std::size_t ran = 0, refused = 0;
    for (const std::int32_t timeBlock : c.timeBlocks) {
        const std::set<std::int32_t> sweepCounts{1, timeBlock - 1, timeBlock, timeBlock + 1, 200};
        if (!haloFillable(c, timeBlock)) {
            SCOPED_TRACE("--time-block " + std::to_string(timeBlock));
            refused += sweepCounts.size();
            const ChildResult r = runRanks(c.ranks, optionsOf(c, timeBlock, 200));
            EXPECT_EQ(r.exitStatus, 2) << r.out;
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("relaxbench-mpi: --time-block " + std::to_string(timeBlock) + " on --grid " +
                                 gridOf(c) + " split "),
                      std::string::npos)
                << r.err;
            continue;
        }
        for (const std::int32_t sweeps : sweepCounts) {
            SCOPED_TRACE("--time-block " + std::to_string(timeBlock) + " --sweeps " + std::to_string(sweeps));
            ++ran;
            const ChildResult r = runRanks(c.ranks, optionsOf(c, timeBlock, sweeps));
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            if (r.exitStatus != 0) continue;
            EXPECT_EQ(withoutMachineWarnings(r.err), "");
            if (!single.contains(sweeps)) single[sweeps] = singleProcess(c.imax, c.jmax, c.kmax, sweeps, kernel);
            EXPECT_EQ(jsonValue(r.out, "gosa_bits"), hex(single[sweeps].gosaBits, 8));
            EXPECT_EQ(jsonValue(r.out, "checksum"), hex(single[sweeps].checksum, 16));
            if (c.imax == 128 && c.jmax == 64 && c.kmax == 64 && sweeps == 200)
                EXPECT_EQ(jsonValue(r.out, "gosa_bits"), "\"0x3ADD5188\"");
            EXPECT_EQ(jsonValue(r.out, "time_block"), std::to_string(timeBlock));
            // The largest tile that rank 0 ran: as asked, or fewer rows where
            // its box has fewer for each thread.
            const int rows = std::stoi(jsonValue(r.out, "block_rows"));
            EXPECT_GE(rows, 1);
            if (c.blockRows > 0) EXPECT_LE(rows, c.blockRows);
            EXPECT_EQ(jsonValue(r.out, "kernel"), std::string("\"") + relaxKernelName(kernel) + "\"");
            EXPECT_EQ(jsonValue(r.out, "threads"), std::to_string(c.threads));
            EXPECT_EQ(jsonValue(r.out, "decomposition"),
                      std::string("\"") + (*c.decomposition != '\0' ? c.decomposition : "2d") + "\"");
        }
    }
    EXPECT_GE(ran, refused) << "most of the case's combinations are refused";
}

// A few of each: groups over boxes split along k and along j, 1d's whole
// planes, tiles of one row, of two and of more than a rank has, more
// threads than rows, the scalar kernel, and a halo exactly as deep as the
// neighbour's planes next to one deeper.
INSTANTIATE_TEST_SUITE_P(
    Runs, TimeBlocked,
    testing::Values(BlockedCase{33, 17, 29, 3, 2, {3, 7}}, BlockedCase{7, 5, 40, 2, 3, {2, 4}, "1d"},
                    BlockedCase{40, 40, 3, 3, 1, {3}, "", 1}, BlockedCase{3, 40, 40, 2, 3, {4}, "", 2},
                    BlockedCase{40, 40, 3, 3, 3, {2}, "", 1000}, BlockedCase{7, 5, 40, 1, 8, {7}},
                    BlockedCase{33, 17, 29, 2, 2, {3}, "", 0, "scalar"}, BlockedCase{7, 5, 9, 2, 1, {3, 4}}),
    [](const auto& info) { return nameOf(info.param); });

// Every T on the default problem and the odd grids of the plain sweeps'
// table, for 1 to 3 ranks of 1 to 3 threads each; then 1d, tiles of given
// rows, more threads and the scalar kernel on some of them.
std::vector<BlockedCase> everyCombination() {
    std::vector<BlockedCase> cases;
    struct Extents {
        std::int32_t imax, jmax, kmax;
    };
    for (const Extents e : {Extents{128, 64, 64}, {33, 17, 29}, {7, 5, 40}, {3, 40, 40}, {40, 40, 3}})
        for (const int ranks : {1, 2, 3})
            for (const int threads : {1, 2, 3}) cases.push_back({e.imax, e.jmax, e.kmax, ranks, threads});
    const std::vector<std::int32_t> everyT = BlockedCase{}.timeBlocks;
    const std::vector<BlockedCase> more{{128, 64, 64, 2, 2, everyT, "1d"},         {128, 64, 64, 3, 3, everyT, "1d"},
                                        {33, 17, 29, 3, 2, everyT, "1d"},          {7, 5, 40, 3, 1, everyT, "1d"},
                                        {128, 64, 64, 2, 3, everyT, "", 1},        {33, 17, 29, 3, 2, everyT, "", 2},
                                        {128, 64, 64, 3, 1, everyT, "", 1000},     {40, 40, 3, 3, 8},
                                        {7, 5, 40, 2, 8},                          {128, 64, 64, 1, 8},
                                        {128, 64, 64, 2, 2, everyT, "", 0, "scalar"}};
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// The whole table, under the labels table and slow: the release build runs it.
INSTANTIATE_TEST_SUITE_P(SlowTimeBlock, TimeBlocked, testing::ValuesIn(everyCombination()),
                         [](const auto& info) { return nameOf(info.param); });

struct ReportCase {
    const char* name;
    int ranks;
    std::vector<std::string> options;
    std::int32_t timeBlock;
    std::int32_t blockRows;  // 0 for the plain sweeps, -1 for chosen
    const char* decomposition;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class TimeBlockReport : public testing::TestWithParam<ReportCase> {};

// The text report's line and the JSON object's keys say the same: T, the
// tiles' rows and the bytes a rank takes beyond the plain sweeps', or that
// the sweeps were the plain ones.
TEST_P(TimeBlockReport, NamesTheSweepsInBothReports) {
    const ReportCase& c = GetParam();
    std::vector<std::string> options{"--grid", "33x17x29", "--sweeps", "5", "--repeat", "1", "--warmup", "0"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ChildResult text = runRanks(c.ranks, options);
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    options.push_back("--json");
    const ChildResult json = runRanks(c.ranks, options);
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(jsonValue(json.out, "time_block"), std::to_string(c.timeBlock));
    EXPECT_EQ(jsonValue(json.out, "decomposition"), std::string("\"") + c.decomposition + "\"");
    if (c.blockRows == 0) {
        EXPECT_NE(text.out.find("\n time block : 1 (the plain sweeps)\n"), std::string::npos) << text.out;
        EXPECT_EQ(jsonValue(json.out, "block_rows"), "0");
        EXPECT_EQ(jsonValue(json.out, "time_block_extra_bytes"), "0");
        return;
    }
    std::smatch line;
    ASSERT_TRUE(std::regex_search(text.out, line,
                                  std::regex("\n time block : " + std::to_string(c.timeBlock) +
                                             R"( \(temporally blocked sweeps, tiles of ([1-9][0-9]*) rows; )"
                                             R"(([1-9][0-9]*) bytes more a rank\)\n)")))
        << text.out;
    if (c.blockRows > 0) EXPECT_LE(std::stoi(line[1].str()), c.blockRows);
    EXPECT_EQ(jsonValue(json.out, "block_rows"), line[1].str());
    EXPECT_EQ(jsonValue(json.out, "time_block_extra_bytes"), line[2].str());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TimeBlockReport,
    testing::Values(ReportCase{"Plain", 2, {}, 1, 0, "2d"},
                    ReportCase{"PlainAsked", 2, {"--time-block", "1", "--decomposition", "1d"}, 1, 0, "1d"},
                    ReportCase{"RowsGiven", 2, {"--time-block", "3", "--block-rows", "5"}, 3, 5, "2d"},
                    ReportCase{"RowsChosen", 3, {"--time-block", "2", "--threads", "2"}, 2, -1, "2d"},
                    ReportCase{"WholePlanes", 2, {"--time-block", "4", "--decomposition", "1d"}, 4, -1, "1d"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
