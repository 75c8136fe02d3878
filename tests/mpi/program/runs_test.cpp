// relaxbench-mpi as its users run it, through mpiexec and as a singleton:
// every rank and thread count, grid and decomposition gives the
// single-process kernel's gosa and final solution bit for bit, the report
// says where each thread ran, ranks that offer different kernels all run
// one they share, and a refused run ends every rank with status 2 and one
// message.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/grid_state.h"
#include "mpi_runs.h"
#include "mpi/setup/kernel_choice.h"
#include "mpi/decompose/block_storage.h"
#include "mpi/decompose/box_decomposition.h"
#include "mpi/decompose/slab_decomposition.h"
#include "mpi/exchange/solution_checksum.h"
#include "support/child_process.h"
#include "support/program_output.h"

namespace {

using testing_support::ChildResult;

std::vector<std::string> testKernelsSet(const std::string& offer) {
    return offer.empty() ? std::vector<std::string>{} : std::vector<std::string>{"RELAXBENCH_MPI_TEST_KERNELS=" + offer};
}

struct RunCase {
    int ranks;
    std::int32_t imax, jmax, kmax;
    std::int32_t sweeps;
    const char* kernel;  // "" for the default
    std::vector<std::string> launcherOptions;
    int threads = 0;                // 0: not given, so one
    const char* decomposition = "";  // "" for the default
};

std::string nameOf(const RunCase& c) {
    std::string name = std::to_string(c.ranks) + "_ranks_" + std::to_string(c.imax) + "x" + std::to_string(c.jmax) +
                       "x" + std::to_string(c.kmax) + "_" + std::to_string(c.sweeps) + "_sweeps_" +
                       (*c.kernel != '\0' ? c.kernel : "default");
    if (c.threads > 0) name += "_" + std::to_string(c.threads) + "_threads";
    if (*c.decomposition != '\0') name += std::string("_") + c.decomposition;
    return c.launcherOptions.empty() ? name : name + "_tcp";
}

std::string gridOf(const RunCase& c) {
    return std::to_string(c.imax) + "x" + std::to_string(c.jmax) + "x" + std::to_string(c.kmax);
}

std::size_t placesIn(const std::string& json) { return testing_support::countOf(json, "\"cpu_first\": "); }

std::string caseName(const testing::TestParamInfo<RunCase>& info) { return nameOf(info.param); }

void PrintTo(const RunCase& c, std::ostream* os) { *os << nameOf(c); }

class Decomposed : public testing::TestWithParam<RunCase> {};

TEST_P(Decomposed, MatchesTheSingleProcessKernelBitForBit) {
    const RunCase& c = GetParam();
    RelaxKernel kernel = availableRelaxKernels().back();
    if (*c.kernel != '\0' && !availableRelaxKernelNamed(c.kernel, kernel)) GTEST_SKIP() << "no " << c.kernel;
    // The bits are the same in every repetition; other tests see to that.
    const std::int32_t sweeps = sweepsInThisBuild(c.sweeps);
    std::vector<std::string> options{"--json", "--grid", gridOf(c), "--sweeps", std::to_string(sweeps),
                                     "--repeat", "1", "--warmup", "0"};
    if (*c.kernel != '\0') options.insert(options.end(), {"--kernel", c.kernel});
    if (c.threads > 0) options.insert(options.end(), {"--threads", std::to_string(c.threads)});
    if (*c.decomposition != '\0') options.insert(options.end(), {"--decomposition", c.decomposition});
    const ChildResult r = runRanks(c.ranks, options, c.launcherOptions);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(withoutMachineWarnings(r.err), "");
    const Outcome expected = singleProcess(c.imax, c.jmax, c.kmax, sweeps, kernel);
    EXPECT_EQ(jsonValue(r.out, "gosa_bits"), hex(expected.gosaBits, 8));
    EXPECT_EQ(jsonValue(r.out, "checksum"), hex(expected.checksum, 16));
    if (c.imax == 128 && c.jmax == 64 && c.kmax == 64 && sweeps == 200)
        EXPECT_EQ(jsonValue(r.out, "gosa_bits"), "\"0x3ADD5188\"");
    EXPECT_EQ(jsonValue(r.out, "ranks"), std::to_string(c.ranks));
    EXPECT_EQ(jsonValue(r.out, "kernel"), std::string("\"") + relaxKernelName(kernel) + "\"");
    const int threads = std::max(c.threads, 1);
    EXPECT_EQ(jsonValue(r.out, "threads"), std::to_string(threads));
    if (*c.decomposition != '\0') EXPECT_EQ(jsonValue(r.out, "decomposition"), std::string("\"") + c.decomposition + "\"");
    EXPECT_EQ(placesIn(r.out), std::size_t(c.ranks * threads)) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

const std::vector<std::string> tcp{"--mca", "btl", "tcp,self"};

// The default problem at 200 sweeps for a few rank counts, fewer sweeps
// elsewhere: a wrong halo or row sum shows after the first two sweeps.
// 7x5x9 gives each of 5 ranks the fewest rows allowed, 4, mostly across a
// plane's end; 7x5x200 and 150x9x12 make blocks too large for the console
// program's record. Most rank counts split planes between ranks.
INSTANTIATE_TEST_SUITE_P(
    Runs, Decomposed,
    testing::Values(RunCase{1, 128, 64, 64, 200, ""}, RunCase{2, 128, 64, 64, 200, ""},
                    RunCase{3, 128, 64, 64, 20, "sse2"}, RunCase{4, 128, 64, 64, 200, "avx2"},
                    RunCase{7, 128, 64, 64, 10, "scalar"}, RunCase{4, 128, 64, 64, 1, ""},
                    RunCase{1, 33, 17, 29, 30, "scalar"}, RunCase{2, 33, 17, 29, 30, "sse2"},
                    RunCase{3, 33, 17, 29, 30, "avx2"}, RunCase{4, 33, 17, 29, 30, ""},
                    RunCase{7, 33, 17, 29, 30, "sse2"}, RunCase{1, 7, 5, 40, 50, ""},
                    RunCase{2, 7, 5, 40, 50, "scalar"}, RunCase{3, 7, 5, 40, 50, "sse2"},
                    RunCase{4, 7, 5, 40, 50, "avx2"}, RunCase{7, 7, 5, 40, 50, ""},
                    RunCase{5, 7, 5, 9, 5, ""}, RunCase{2, 7, 5, 200, 4, ""}, RunCase{3, 150, 9, 12, 6, "sse2"},
                    RunCase{3, 128, 64, 64, 20, "", tcp}, RunCase{4, 33, 17, 29, 6, "", tcp, 3, "2d"}),
    caseName);

// Ranks x threads x decomposition on the default problem and on grids that
// make short rows (3x40x40), one row a plane (40x3x40), one plane
// (40x40x3, which 1d gives to one rank only), or slabs of the fewest rows
// allowed (7x5x40). Combinations that the decomposition cannot take are
// left to the refusals below.
struct Extents {
    std::int32_t imax, jmax, kmax;
    std::int32_t sweeps;
};

// A wrong halo or row sum shows after the first two sweeps; the default
// problem's 200 are for a few combinations.
constexpr Extents everyGrid[] = {{128, 64, 64, 4}, {33, 17, 29, 4}, {7, 5, 40, 4},
                                 {3, 40, 40, 4},   {40, 3, 40, 4},  {40, 40, 3, 4}};

bool takes(const char* decomposition, const Extents& e, int ranks) {
    if (std::string(decomposition) == "1d") return ranks <= maximumRanks(e.jmax, e.kmax);
    return chooseRankGrid(e.jmax, e.kmax, ranks).ranksJ > 0;
}

std::vector<RunCase> combinations(const std::vector<int>& rankCounts, const std::vector<int>& threadCounts,
                                  bool defaultProblem, std::int32_t sweepsOfDefault) {
    std::vector<RunCase> cases;
    for (const Extents& e : everyGrid) {
        const bool isDefault = e.imax == 128;
        if (isDefault != defaultProblem) continue;
        const std::int32_t sweeps = isDefault ? sweepsOfDefault : e.sweeps;
        for (const char* d : {"1d", "2d"})
            for (const int ranks : rankCounts)
                for (const int threads : threadCounts)
                    if (takes(d, e, ranks)) cases.push_back({ranks, e.imax, e.jmax, e.kmax, sweeps, "", {}, threads, d});
    }
    return cases;
}

// A few of each: the default problem's 200 sweeps once, fewer elsewhere.
std::vector<RunCase> representativeCombinations() {
    std::vector<RunCase> cases{{2, 128, 64, 64, 20, "", {}, 3, "1d"},
                               {4, 128, 64, 64, 200, "", {}, 3, "2d"},
                               {4, 128, 64, 64, 20, "", {}, 5, "1d"},
                               {3, 128, 64, 64, 20, "", {}, 5, "2d"},
                               {1, 40, 40, 3, 4, "", {}, 5, "1d"}};
    for (RunCase c : combinations({3}, {2, 5}, false, 0)) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Hybrid, Decomposed, testing::ValuesIn(representativeCombinations()), caseName);

// The whole table, under the labels table and slow: the release build runs it.
INSTANTIATE_TEST_SUITE_P(SlowEveryCombination, Decomposed,
                         testing::ValuesIn([] {
                             std::vector<RunCase> cases = combinations({1, 2, 3, 4}, {1, 2, 3, 5}, true, 4);
                             for (RunCase c : combinations({1, 2, 3, 4}, {1, 2, 3, 5}, false, 0)) cases.push_back(c);
                             return cases;
                         }()),
                         caseName);

// A user without a cluster measures the whole machine with one process:
// no launcher, fifteen threads, the console program's gosa and solution.
TEST(Singleton, FifteenThreadsWithoutALauncherGiveTheConsoleProgramsBits) {
    testing_support::ChildRun run;
    const std::int32_t sweeps = sweepsInThisBuild(200);
    run.arguments = {"--json", "--threads", "15", "--repeat", "1", "--warmup", "0"};
    if (sweeps != 200) run.arguments.insert(run.arguments.end(), {"--sweeps", std::to_string(sweeps)});
    run.environment = mpiEnvironment;
    const ChildResult r = testing_support::runChild(RELAXBENCH_MPI_PROGRAM, run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const Outcome expected = singleProcess(128, 64, 64, sweeps, availableRelaxKernels().back());
    EXPECT_EQ(jsonValue(r.out, "gosa_bits"), hex(expected.gosaBits, 8));
    if (sweeps == 200) EXPECT_EQ(jsonValue(r.out, "gosa_bits"), "\"0x3ADD5188\"");
    EXPECT_EQ(jsonValue(r.out, "checksum"), hex(expected.checksum, 16));
    EXPECT_EQ(jsonValue(r.out, "ranks"), "1");
    EXPECT_EQ(jsonValue(r.out, "threads"), "15");
    EXPECT_EQ(placesIn(r.out), 15u);
}

// Without --threads, OMP_NUM_THREADS (its first level) decides; unset or
// empty, one thread.
TEST(Threads, FromOmpNumThreadsWhenNotGiven) {
    const std::vector<std::string> options{"--json", "--grid", "33x17x29", "--sweeps", "2"};
    const ChildResult three = runRanks(2, options, {}, {"OMP_NUM_THREADS=3,2"});
    ASSERT_EQ(three.exitStatus, 0) << three.err;
    EXPECT_EQ(jsonValue(three.out, "threads"), "3");
    EXPECT_EQ(placesIn(three.out), 6u);
    const ChildResult one = runRanks(2, options);
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    EXPECT_EQ(jsonValue(one.out, "threads"), "1");
    const ChildResult given = runRanks(2, {"--json", "--grid", "33x17x29", "--sweeps", "2", "--threads", "2"}, {},
                                       {"OMP_NUM_THREADS=3"});
    EXPECT_EQ(jsonValue(given.out, "threads"), "2");
}

// Under Slurm, without OMP_NUM_THREADS, a task's processors (`srun -c`)
// decide; OMP_NUM_THREADS, where set, still comes first.
TEST(Threads, FromSlurmsProcessorsPerTaskWithoutOmpNumThreads) {
    const std::vector<std::string> options{"--json", "--grid", "33x17x29", "--sweeps", "2"};
    const ChildResult slurm = runRanks(2, options, {}, {"SLURM_CPUS_PER_TASK=3"});
    ASSERT_EQ(slurm.exitStatus, 0) << slurm.err;
    EXPECT_EQ(jsonValue(slurm.out, "threads"), "3");
    const ChildResult both = runRanks(2, options, {}, {"SLURM_CPUS_PER_TASK=3", "OMP_NUM_THREADS=2"});
    ASSERT_EQ(both.exitStatus, 0) << both.err;
    EXPECT_EQ(jsonValue(both.out, "threads"), "2");
}

#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool underThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool underThreadSanitizer = false;
#endif

// Built under ThreadSanitizer with clang's OpenMP (the clang-thread-sanitize
// preset): ranks of several threads each, halo rows crossing between them
// in j and k, and a rank alone, without a report. Open MPI's TCP
// transport, loaded beside shared memory, takes two locks of its own in
// both orders, which the sanitizer reports, so the runs keep to shared
// memory. Without ThreadSanitizer the test has nothing to say.
TEST(ThreadSanitizer, RanksOfSeveralThreadsRunWithoutAReport) {
    if (!underThreadSanitizer) GTEST_SKIP() << "not built with -fsanitize=thread";
    const ChildResult r =
        runRanks(4, {"--json", "--grid", "33x29x29", "--sweeps", "4", "--threads", "3", "--decomposition", "2d"},
                 {"--mca", "btl", "self,vader"}, {"TSAN_OPTIONS=suppressions=" RELAXBENCH_TSAN_SUPPRESSIONS});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
    const Outcome expected = singleProcess(33, 29, 29, 4, availableRelaxKernels().back());
    EXPECT_EQ(jsonValue(r.out, "gosa_bits"), hex(expected.gosaBits, 8));
    EXPECT_NE(r.out.find("\"rank_grid\": [2, 2]"), std::string::npos) << r.out;
    // A rank alone: its threads wait for the neighbours' passes only; in
    // slabs here, and in 2 x 3 boxes of 6 x 4 rows on the thin grid.
    for (const auto& [grid, extents] : {std::pair{"7x5x40", std::array{7, 5, 40}}, {"7x14x14", {7, 14, 14}}}) {
        const ChildResult alone =
            runRanks(1, {"--json", "--grid", grid, "--sweeps", "4", "--threads", "6"}, {"--mca", "btl", "self,vader"},
                     {"TSAN_OPTIONS=suppressions=" RELAXBENCH_TSAN_SUPPRESSIONS});
        EXPECT_EQ(alone.exitStatus, 0) << grid;
        EXPECT_EQ(alone.err.find("ThreadSanitizer"), std::string::npos) << alone.err;
        const auto [i, j, k] = extents;
        EXPECT_EQ(jsonValue(alone.out, "gosa_bits"),
                  hex(singleProcess(i, j, k, 4, availableRelaxKernels().back()).gosaBits, 8))
            << grid;
    }
}

// The blocked sweeps' threads hand rows to one another through step
// counters alone: a rank of its own, whose groups follow one another
// without a barrier, and ranks that swap deep halos, tiles of one and two
// rows, so that every tile's rows border another's.
TEST(ThreadSanitizer, BlockedSweepsOfSeveralThreadsRunWithoutAReport) {
    if (!underThreadSanitizer) GTEST_SKIP() << "not built with -fsanitize=thread";
    struct Run {
        int ranks;
        const char* rows;
    };
    for (const Run run : {Run{1, "1"}, Run{4, "2"}}) {
        const ChildResult r = runRanks(run.ranks,
                                       {"--json", "--grid", "33x29x29", "--sweeps", "7", "--threads", "3",
                                        "--time-block", "3", "--block-rows", run.rows},
                                       {"--mca", "btl", "self,vader"},
                                       {"TSAN_OPTIONS=suppressions=" RELAXBENCH_TSAN_SUPPRESSIONS});
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.err.find("ThreadSanitizer"), std::string::npos) << r.err;
        const Outcome expected = singleProcess(33, 29, 29, 7, availableRelaxKernels().back());
        EXPECT_EQ(jsonValue(r.out, "gosa_bits"), hex(expected.gosaBits, 8)) << run.ranks << " ranks";
    }
}

// Every rank's every thread, on the host the launcher put it, with the
// processor it ran on, in the text report and the JSON object.
TEST(Placement, EveryThreadOfEveryRankWithItsHostAndProcessor) {
    const ChildResult text = runRanks(2, {"--grid", "33x17x29", "--sweeps", "2", "--threads", "3"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(" threads : 3 per rank, 6 in all\n"), std::string::npos) << text.out;
    for (int rank = 0; rank < 2; ++rank)
        for (int thread = 0; thread < 3; ++thread)
            EXPECT_TRUE(std::regex_search(text.out, std::regex("\n   rank " + std::to_string(rank) + " thread " +
                                                               std::to_string(thread) +
                                                               R"( : [^ \n]+ cpu [0-9]+(, moved to [0-9]+)?\n)")))
                << text.out;
    const ChildResult json = runRanks(2, {"--json", "--grid", "33x17x29", "--sweeps", "2", "--threads", "3"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_TRUE(std::regex_search(
        json.out, std::regex(R"("placement": \[\{"rank": 0, "thread": 0, "host": "[^"]+", "cpu_first": [0-9]+, )"
                             R"("cpu_last": [0-9]+, "involuntary_switches": [0-9]+\}(, \{[^}]*\}){5}\], )")))
        << json.out;
}

TEST(DecomposedText, ReportsGosaInTheConsoleFieldAndTheChecksum) {
    const ChildResult r = runRanks(2, {"--grid", "33x17x29", "--sweeps", "3"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const Outcome expected = singleProcess(33, 17, 29, 3, availableRelaxKernels().back());
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%08X", expected.gosaBits);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"( Gosa :[ 0-9.E+-]{15} \()" + std::string(bits) + R"(\)\n)")))
        << r.out;
    EXPECT_NE(r.out.find(" checksum : " + hex(expected.checksum, 16).substr(1, 18) + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" ranks : 2   hosts : 1\n"), std::string::npos) << r.out;
}

// What the test variable makes one rank offer, as a host with another CPU
// would: "1:scalar,sse2".
std::string offerOf(int rank, const std::vector<RelaxKernel>& kernels) {
    std::string text = std::to_string(rank) + ":";
    for (const RelaxKernel k : kernels) text += (text.back() == ':' ? "" : ",") + std::string(relaxKernelName(k));
    return text;
}

bool runsHere(RelaxKernel kernel) {
    const auto here = availableRelaxKernels();
    return std::find(here.begin(), here.end(), kernel) != here.end();
}

// One that another host's CPU runs and this one does not: neon on x86-64.
RelaxKernel foreignKernel() {
    return *std::find_if(std::begin(allRelaxKernels), std::end(allRelaxKernels),
                         [](RelaxKernel k) { return !runsHere(k); });
}

struct MixedCase {
    const char* name;
    int ranks;
    int rank;  // the one that offers another set
    std::vector<RelaxKernel> offers;
    bool foreign;  // and foreignKernel()
};

void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }

class MixedHosts : public testing::TestWithParam<MixedCase> {};

// Every rank runs the fastest kernel they all offer, not the fastest of
// one of them, and both reports name it.
TEST_P(MixedHosts, RunTheFastestKernelEveryRankOffersAndNameIt) {
    const MixedCase& c = GetParam();
    std::vector<RelaxKernel> offers = c.offers;
    if (c.foreign) offers.push_back(foreignKernel());
    RelaxKernel expected = RelaxKernel::scalar;
    for (const RelaxKernel k : availableRelaxKernels())
        if (std::find(offers.begin(), offers.end(), k) != offers.end()) expected = k;
    const Outcome single = singleProcess(33, 17, 29, 3, expected);
    const std::vector<std::string> options{"--grid", "33x17x29", "--sweeps", "3"};

    const ChildResult text = runRanks(c.ranks, options, {}, testKernelsSet(offerOf(c.rank, offers)));
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(std::string(" kernel : ") + relaxKernelName(expected) + "\n"), std::string::npos)
        << text.out;

    std::vector<std::string> jsonOptions = options;
    jsonOptions.push_back("--json");
    const ChildResult json = runRanks(c.ranks, jsonOptions, {}, testKernelsSet(offerOf(c.rank, offers)));
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(withoutMachineWarnings(json.err), "");
    EXPECT_EQ(jsonValue(json.out, "kernel"), std::string("\"") + relaxKernelName(expected) + "\"");
    EXPECT_EQ(jsonValue(json.out, "gosa_bits"), hex(single.gosaBits, 8));
    EXPECT_EQ(jsonValue(json.out, "checksum"), hex(single.checksum, 16));
}

using enum RelaxKernel;

INSTANTIATE_TEST_SUITE_P(
    Runs, MixedHosts,
    testing::Values(MixedCase{"OneWithoutAvx2", 2, 1, {scalar, sse2}, false},
                    MixedCase{"RankZeroWithoutAvx2", 3, 0, {scalar, sse2}, false},
                    MixedCase{"OneScalarOnly", 3, 2, {scalar}, false},
                    MixedCase{"OneOfAnotherInstructionSet", 3, 1, {scalar}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    int ranks;
    std::vector<std::string> options;
    std::string message;  // "{host}" for the name of any one host
    std::string testKernels;  // RELAXBENCH_MPI_TEST_KERNELS, if any
    std::vector<std::string> environment = {};
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public testing::TestWithParam<RefusedCase> {};

// Without the lines a sanitizer's run-time adds ("==pid==WARNING: ..."),
// and those of the OpenMP run-time about its variables ("libgomp: ...",
// "OMP: Warning ..."), empty lines among them.
std::string withoutRuntimeLines(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string line = text.substr(at, end - at);
        if (!line.starts_with("==") && !line.starts_with("libgomp:") && !line.starts_with("OMP: ") && line != "\n")
            kept += line;
        at = end;
    }
    return kept;
}

// The text, where the pattern's one "{host}" stands for a host's name.
bool matchesWithHost(const std::string& text, const std::string& pattern) {
    const std::size_t at = pattern.find("{host}");
    if (at == std::string::npos) return text == pattern;
    const std::string before = pattern.substr(0, at);
    const std::string after = pattern.substr(at + 6);
    if (text.size() <= before.size() + after.size() || !text.starts_with(before) || !text.ends_with(after))
        return false;
    return text.substr(before.size(), text.size() - before.size() - after.size()).find_first_of(" \n") ==
           std::string::npos;
}

// Every rank ends with status 2 and none is left waiting: the launcher
// returns, and its own notices are silenced, so the one line is all.
TEST_P(Refused, OneMessageFromRankZeroAndStatusTwo) {
    const RefusedCase& c = GetParam();
    std::vector<std::string> environment = testKernelsSet(c.testKernels);
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    const ChildResult r = runRanks(c.ranks, c.options, {}, environment);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(matchesWithHost(withoutRuntimeLines(r.err), "relaxbench-mpi: " + c.message + "\n")) << r.err;
}

// Each rank reads its own environment: where only rank 1's asks for too
// many threads, rank 0 says so of rank 1's, and every rank ends.
TEST(Refused, ThreadsOfAnotherRanksEnvironment) {
    testing_support::ChildRun run = mpiRun(1, {"--grid", "8x4x4", "--sweeps", "1"});
    run.arguments.insert(run.arguments.end(), {":", "-n", "1", "/usr/bin/env", "OMP_NUM_THREADS=5000",
                                               RELAXBENCH_MPI_PROGRAM, "--grid", "8x4x4", "--sweeps", "1"});
    const ChildResult r = testing_support::runChild("/usr/bin/env", run);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(withoutRuntimeLines(r.err), "relaxbench-mpi: OMP_NUM_THREADS of rank 1 wants a whole number of threads "
                                          "from 1 to 4096 (its first level), not '5000'\n");
}

// A kernel some rank does not offer, asked for or chosen.
std::vector<RefusedCase> kernelRefusals() {
    const std::string here = kernelSetText(kernelSetOf(availableRelaxKernels()));
    const std::string foreign = relaxKernelName(foreignKernel());
    const bool avx2Here = runsHere(RelaxKernel::avx2);
    return {
        RefusedCase{"Avx2WhereOneRankOffersSse2", 2, {"--kernel", "avx2"},
                    avx2Here ? "--kernel 'avx2' is not one rank 1 on host {host} runs (scalar, sse2)"
                             : "--kernel 'avx2' is not one rank 0 on host {host} runs (" + here + ")",
                    "1:scalar,sse2"},
        RefusedCase{"NoRankRunsIt", 3, {"--kernel", foreign},
                    "--kernel '" + foreign + "' is not one rank 0 on host {host} runs (" + here + ")"},
        RefusedCase{"OfferedButNotRun", 1, {"--sweeps", "1"},
                    "rank 0 on host {host} offered " + foreign + " but does not run it", "0:scalar," + foreign},
    };
}

INSTANTIATE_TEST_SUITE_P(Kernels, Refused, testing::ValuesIn(kernelRefusals()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Runs, Refused,
    testing::Values(
        RefusedCase{"UnknownOption", 3, {"--frobnicate"}, "unknown option '--frobnicate' (see --help)"},
        RefusedCase{"ExtentBelowThree", 2, {"--grid", "128x2x64"}, "--grid 128x2x64: every extent must be at least 3 (see --help)"},
        RefusedCase{"BadSweeps", 2, {"--sweeps", "many"}, "--sweeps wants a whole number from 1 to 2147483647, not 'many' (see --help)"},
        RefusedCase{"UnknownKernel", 2, {"--kernel", "nope"},
                    "--kernel wants scalar, sse2, avx2 or neon, not 'nope' (see --help)"},
        RefusedCase{"TooManyRanks", 3, {"--grid", "8x8x5", "--decomposition", "1d"},
                    "--grid 8x8x5 has 18 interior rows and each rank needs at least 7, so at most 2 ranks, but this "
                    "run has 3"},
        RefusedCase{"TooManyRanksForOne", 2, {"--grid", "8x8x4", "--decomposition", "1d"},
                    "--grid 8x8x4 has 12 interior rows and each rank needs at least 7, so at most 1 rank, but this "
                    "run has 2"},
        RefusedCase{"TooManyRanksIn2d", 5, {"--grid", "8x4x4"},
                    "--grid 8x4x4 has 2 x 2 interior rows (j x k) and each rank needs at least one, so at most 4 "
                    "ranks in 2d, but this run has 5"},
        RefusedCase{"RanksThatDoNotSplitIn2d", 3, {"--grid", "8x4x4", "--decomposition", "2d"},
                    "--grid 8x4x4 has 2 x 2 interior rows (j x k), and 3 ranks do not split into Pj x Pk with Pj at "
                    "most 2 and Pk at most 2"},
        RefusedCase{"BadThreads", 2, {"--threads", "0"},
                    "--threads wants a whole number from 1 to 4096, not '0' (see --help)"},
        RefusedCase{"BadDecomposition", 2, {"--decomposition", "3d"}, "--decomposition wants 1d or 2d, not '3d' (see --help)"},
        RefusedCase{"BadOmpNumThreads", 2, {},
                    "OMP_NUM_THREADS wants a whole number of threads from 1 to 4096 (its first level), not 'many'",
                    "", {"OMP_NUM_THREADS=many"}},
        RefusedCase{"BadSlurmCpusPerTask", 2, {},
                    "SLURM_CPUS_PER_TASK wants a whole number of threads from 1 to 4096, not '0'", "",
                    {"SLURM_CPUS_PER_TASK=0"}},
        // Counts an OpenMP runtime fails on inside (100,000 crash it, 2^31 - 1
        // exhaust its memory), refused before it is asked.
        RefusedCase{"ThreadsPastTheMost", 2, {"--threads", "100000"},
                    "--threads wants a whole number from 1 to 4096, not '100000' (see --help)"},
        RefusedCase{"ThreadsOfTheLargestCount", 2, {"--threads", "2147483647"},
                    "--threads wants a whole number from 1 to 4096, not '2147483647' (see --help)"},
        RefusedCase{"OmpNumThreadsPastTheMost", 2, {},
                    "OMP_NUM_THREADS wants a whole number of threads from 1 to 4096 (its first level), not "
                    "'100000,2'",
                    "", {"OMP_NUM_THREADS=100000,2"}},
        RefusedCase{"SlurmCpusPerTaskPastTheMost", 2, {},
                    "SLURM_CPUS_PER_TASK wants a whole number of threads from 1 to 4096, not '5000'", "",
                    {"SLURM_CPUS_PER_TASK=5000"}},
        RefusedCase{"FewerThreadsThanAsked", 2, {"--threads", "4"},
                    "the OpenMP runtime gives a rank 2 of the 4 threads asked for (see OMP_THREAD_LIMIT)", "",
                    {"OMP_THREAD_LIMIT=2"}},
        RefusedCase{"NoThreadSupport", 2, {},
                    "the MPI library offers threads MPI_THREAD_SINGLE, and the threads of a rank need "
                    "MPI_THREAD_FUNNELED (only the main thread calls MPI)",
                    "", {"RELAXBENCH_MPI_TEST_THREAD_LEVEL=single"}},
        RefusedCase{"TestKernelsRankPastTheLast", 2, {},
                    "RELAXBENCH_MPI_TEST_KERNELS wants RANK:NAME,NAME... with a rank of this run and scalar among "
                    "the names, not '2:scalar'",
                    "2:scalar"},
        RefusedCase{"StorageTooLarge", 2, {"--grid", "100000x100000x100000", "--decomposition", "1d"},
                    "--grid 100000x100000x100000: the block of rank 0 on host {host} needs 32000560025600800 bytes, "
                    "which cannot be allocated"},
        RefusedCase{"StorageOfMemoryBeyondTheHost", 1, {"--memory", "8191T"},
                    "--memory 8191T (grid 82566x41283x41283): the block of rank 0 on host {host} needs 9005774925801880 "
                    "bytes, which cannot be allocated"},
        RefusedCase{"StorageBeyond64Bits", 1, {"--grid", "2000000000x2000000000x2000000000"},
                    "--grid 2000000000x2000000000x2000000000: the block of rank 0 on host {host} needs more than "
                    "9223372036854775807 bytes, which cannot be allocated"}),
    [](const auto& info) { return std::string(info.param.name); });

// --time-block and --block-rows: a count from 1, and a halo no deeper
// than the rows or planes that every rank's neighbours own, along j or k,
// in 2d or 1d's whole planes, and in 1d no more ranks than whole planes.
INSTANTIATE_TEST_SUITE_P(
    TimeBlock, Refused,
    testing::Values(
        RefusedCase{"TimeBlockZero", 2, {"--time-block", "0"},
                    "--time-block wants a whole number from 1 to 2147483647, not '0' (see --help)"},
        RefusedCase{"TimeBlockNotANumber", 2, {"--time-block", "2x"},
                    "--time-block wants a whole number from 1 to 2147483647, not '2x' (see --help)"},
        RefusedCase{"BlockRowsZero", 2, {"--time-block", "2", "--block-rows", "0"},
                    "--block-rows wants a whole number from 1 to 2147483647, not '0' (see --help)"},
        RefusedCase{"DeeperThanTheNeighboursPlanes", 2, {"--grid", "7x5x9", "--time-block", "4"},
                    "--time-block 4 on --grid 7x5x9 split 1 x 2 (j x k): a rank's halo is 4 rows deep and its "
                    "neighbour owns as few as 3 along k; use a smaller --time-block or fewer ranks"},
        RefusedCase{"DeeperThanTheNeighboursRows", 3, {"--grid", "40x9x3", "--time-block", "3"},
                    "--time-block 3 on --grid 40x9x3 split 3 x 1 (j x k): a rank's halo is 3 rows deep and its "
                    "neighbour owns as few as 2 along j; use a smaller --time-block or fewer ranks"},
        RefusedCase{"DeeperThanTheNeighboursWholePlanes", 2,
                    {"--grid", "40x40x9", "--time-block", "4", "--decomposition", "1d"},
                    "--time-block 4 on --grid 40x40x9 split 1 x 2 (j x k): a rank's halo is 4 rows deep and its "
                    "neighbour owns as few as 3 along k; use a smaller --time-block or fewer ranks"},
        RefusedCase{"MoreRanksThanWholePlanes", 2, {"--grid", "40x40x3", "--time-block", "2", "--decomposition", "1d"},
                    "--time-block 2 takes 1d slabs of whole planes, and --grid 40x40x3 has 1 interior planes, "
                    "fewer than the 2 ranks"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Help, RankZeroPrintsTheUsageOnce) {
    const ChildResult r = runRanks(3, {"--help"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.rfind("usage: relaxbench-mpi [--grid IxJxK]", 0), 0u) << r.out;
    EXPECT_EQ(testing_support::countOf(r.out, "usage:"), 1);
    EXPECT_NE(r.out.find("  --kernel NAME  scalar, sse2, avx2 or neon, where every rank's CPU runs it\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nexamples:\n"), std::string::npos) << r.out;
    const ChildResult h = runRanks(1, {"-h"});
    EXPECT_EQ(h.exitStatus, 0);
    EXPECT_EQ(h.out, r.out);
}

TEST(Help, VersionNamesTheReleaseAndTheRevisionOnce) {
    const ChildResult r = runRanks(3, {"--version"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("relaxbench-mpi [0-9]+\\.[0-9]+(\\.[0-9]+)* "
                                                   "\\(revision ([0-9a-f]{40}|unknown)\\)\n")))
        << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
