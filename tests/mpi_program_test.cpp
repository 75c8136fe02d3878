// relaxbench-mpi as its users run it, through mpiexec: every rank count and
// grid gives the single-process kernel's gosa and final solution bit for
// bit, ranks that offer different kernels all run one they share, and a
// refused run ends every rank with status 2 and one message.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "grid_state.h"
#include "kernel_choice.h"
#include "slab_storage.h"
#include "solution_checksum.h"
#include "support/child_process.h"
#include "support/program_output.h"

namespace {

using testing_support::ChildResult;

// CI runs as root, which Open MPI refuses unless told otherwise. Open MPI
// does not free all it allocates, some of it in plugins unloaded by the
// exit, so sanitizer builds check addresses but not leaks here; and a
// slab too large must come back as a failed allocation there too.
const std::vector<std::string> mpiEnvironment{"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                                              "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1"};

ChildResult runRanks(int ranks, const std::vector<std::string>& options,
                     const std::vector<std::string>& launcherOptions = {}, const std::string& testKernels = "") {
    testing_support::ChildRun run;
    run.arguments = {"--oversubscribe", "--quiet", "-n", std::to_string(ranks)};
    run.arguments.insert(run.arguments.end(), launcherOptions.begin(), launcherOptions.end());
    run.arguments.push_back(RELAXBENCH_MPI_PROGRAM);
    run.arguments.insert(run.arguments.end(), options.begin(), options.end());
    run.environment = mpiEnvironment;
    if (!testKernels.empty()) run.environment.push_back("RELAXBENCH_MPI_TEST_KERNELS=" + testKernels);
    return testing_support::runChild(RELAXBENCH_MPIEXEC, run);
}

struct Outcome {
    std::uint32_t gosaBits;
    std::uint64_t checksum;
};

// The same sweeps in one process through the same kernels: the console
// program's own grid where the problem fits it, else one block of it all.
Outcome singleProcess(std::int32_t imax, std::int32_t jmax, std::int32_t kmax, std::int32_t sweeps,
                      RelaxKernel kernel) {
    float gosa = 0.0f;
    if (imax <= mimax && jmax <= mjmax && kmax <= mkmax) {
        configureStandard(imax, jmax, kmax);
        EXPECT_TRUE(forceRelaxKernel(kernel));
        relax(sweeps, gosa);
        return {std::bit_cast<std::uint32_t>(gosa), continueChecksum(checksumStart, gridBlock(), 0, kmax * jmax)};
    }
    SlabStorage whole;
    EXPECT_TRUE(allocateSlab(imax, jmax, kmax, 0.8f, false, whole));
    initialiseBlock(whole.block, 1, kmax);
    const UpdatePass pass{whole.block, whole.scratch, nullptr, nullptr, nullptr, allInteriorRows(whole.block)};
    for (std::int32_t s = 0; s < sweeps; ++s) {
        gosa = 0.0f;
        updatePass(kernel, pass, gosa);
        copyPass(whole.block, pass.rows);
    }
    return {std::bit_cast<std::uint32_t>(gosa), continueChecksum(checksumStart, whole.block, 0, kmax * jmax)};
}

std::string jsonValue(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex field("\"" + key + "\": (\"[^\"]*\"|[^,}]*)");
    return std::regex_search(json, m, field) ? m[1].str() : "(missing)";
}

std::string hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "\"0x%0*llX\"", digits, static_cast<unsigned long long>(value));
    return text;
}

struct RunCase {
    int ranks;
    std::int32_t imax, jmax, kmax;
    std::int32_t sweeps;
    const char* kernel;  // "" for the default
    std::vector<std::string> launcherOptions;
};

std::string nameOf(const RunCase& c) {
    std::string name = std::to_string(c.ranks) + "_ranks_" + std::to_string(c.imax) + "x" + std::to_string(c.jmax) +
                       "x" + std::to_string(c.kmax) + "_" + std::to_string(c.sweeps) + "_sweeps_" +
                       (*c.kernel != '\0' ? c.kernel : "default");
    return c.launcherOptions.empty() ? name : name + "_tcp";
}

std::string caseName(const testing::TestParamInfo<RunCase>& info) { return nameOf(info.param); }

void PrintTo(const RunCase& c, std::ostream* os) { *os << nameOf(c); }

class Decomposed : public testing::TestWithParam<RunCase> {};

TEST_P(Decomposed, MatchesTheSingleProcessKernelBitForBit) {
    const RunCase& c = GetParam();
    RelaxKernel kernel = availableRelaxKernels().back();
    if (*c.kernel != '\0' && !availableRelaxKernelNamed(c.kernel, kernel)) GTEST_SKIP() << "no " << c.kernel;
    std::vector<std::string> options{"--json", "--grid",
                                     std::to_string(c.imax) + "x" + std::to_string(c.jmax) + "x" + std::to_string(c.kmax),
                                     "--sweeps", std::to_string(c.sweeps)};
    if (*c.kernel != '\0') options.insert(options.end(), {"--kernel", c.kernel});
    const ChildResult r = runRanks(c.ranks, options, c.launcherOptions);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Outcome expected = singleProcess(c.imax, c.jmax, c.kmax, c.sweeps, kernel);
    EXPECT_EQ(jsonValue(r.out, "gosa_bits"), hex(expected.gosaBits, 8));
    EXPECT_EQ(jsonValue(r.out, "checksum"), hex(expected.checksum, 16));
    if (c.imax == 128 && c.jmax == 64 && c.kmax == 64 && c.sweeps == 200)
        EXPECT_EQ(jsonValue(r.out, "gosa_bits"), "\"0x3ADD5188\"");
    EXPECT_EQ(jsonValue(r.out, "ranks"), std::to_string(c.ranks));
    EXPECT_EQ(jsonValue(r.out, "kernel"), std::string("\"") + relaxKernelName(kernel) + "\"");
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
                    RunCase{3, 128, 64, 64, 20, "", tcp}),
    caseName);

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

    const ChildResult text = runRanks(c.ranks, options, {}, offerOf(c.rank, offers));
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(std::string(" kernel : ") + relaxKernelName(expected) + "\n"), std::string::npos)
        << text.out;

    std::vector<std::string> jsonOptions = options;
    jsonOptions.push_back("--json");
    const ChildResult json = runRanks(c.ranks, jsonOptions, {}, offerOf(c.rank, offers));
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(json.err, "");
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
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public testing::TestWithParam<RefusedCase> {};

// Without the lines a sanitizer's run-time adds ("==pid==WARNING: ...").
std::string withoutSanitizerLines(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        if (text.compare(at, 2, "==") != 0) kept += text.substr(at, end - at);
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
    const ChildResult r = runRanks(c.ranks, c.options, {}, c.testKernels);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(matchesWithHost(withoutSanitizerLines(r.err), "relaxbench-mpi: " + c.message + "\n")) << r.err;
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
        RefusedCase{"TooManyRanks", 3, {"--grid", "8x8x5"},
                    "--grid 8x8x5 has 18 interior rows and each rank needs at least 7, so at most 2 ranks, but this "
                    "run has 3"},
        RefusedCase{"TooManyRanksForOne", 2, {"--grid", "8x8x4"},
                    "--grid 8x8x4 has 12 interior rows and each rank needs at least 7, so at most 1 rank, but this "
                    "run has 2"},
        RefusedCase{"TestKernelsRankPastTheLast", 2, {},
                    "RELAXBENCH_MPI_TEST_KERNELS wants RANK:NAME,NAME... with a rank of this run and scalar among "
                    "the names, not '2:scalar'",
                    "2:scalar"},
        RefusedCase{"StorageTooLarge", 2, {"--grid", "100000x100000x100000"},
                    "--grid 100000x100000x100000: the storage of a slab cannot be allocated"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Help, RankZeroPrintsTheUsageOnce) {
    const ChildResult r = runRanks(3, {"--help"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out.rfind("usage: relaxbench-mpi [--grid IxJxK]", 0), 0u) << r.out;
    EXPECT_EQ(testing_support::countOf(r.out, "usage:"), 1);
    EXPECT_NE(r.out.find("  --kernel NAME  scalar, sse2, avx2 or neon, where every rank's CPU runs it\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
