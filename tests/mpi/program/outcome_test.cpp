// relaxbench-mpi's repetitions and verdict as a harness meets them through
// the launcher: every repetition ends with the same bits, a repetition that
// does not (a test hook flips one bit of the solution) fails the run with
// its own status, the known answers are the single-process kernel's, and
// --verify computes the answer again where none is known.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mpi/outcome/known_answers.h"
#include "mpi/setup/memory_sizing.h"
#include "mpi_runs.h"
#include "mpi/setup/problem_presets.h"
#include "support/program_output.h"

namespace {

using testing_support::ChildResult;

constexpr int failedVerdictStatus = 3;

std::vector<double> repetitionsIn(const std::string& json) {
    std::smatch m;
    std::vector<double> seconds;
    if (!std::regex_search(json, m, std::regex(R"("repetitions": \[([^\]]*)\])"))) return seconds;
    const std::string list = m[1].str();
    for (std::size_t at = 0; at < list.size();) {
        std::size_t used = 0;
        seconds.push_back(std::stod(list.substr(at), &used));
        at += used;
        while (at < list.size() && (list[at] == ',' || list[at] == ' ')) ++at;
    }
    return seconds;
}

TEST(RepeatedRuns, AllAgreeWithTheKnownAnswerAndThePassGoesToTheReport) {
    const ChildResult json = runRanks(3, {"--json", "--grid", "64x32x32", "--repeat", "3", "--warmup", "2"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    EXPECT_EQ(jsonValue(json.out, "result"), "\"PASS\"");
    EXPECT_EQ(jsonValue(json.out, "warmups"), "2");
    EXPECT_EQ(repetitionsIn(json.out).size(), 3u) << json.out;
    EXPECT_EQ(jsonValue(json.out, "gosa_bits"), "\"0x3A9B88FE\"");
    EXPECT_EQ(jsonValue(json.out, "checksum"), "\"0xCFD426C47EFF4FCD\"");
    EXPECT_EQ(testing_support::countOf(json.out, "\"halo_wait\": "), 3) << json.out;

    const ChildResult text = runRanks(2, {"--grid", "33x17x29", "--sweeps", "3", "--repeat", "2"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(" repetitions : 2 timed, after 1 untimed warm-up\n"), std::string::npos) << text.out;
    EXPECT_TRUE(std::regex_search(text.out, std::regex(R"(\n seconds : [0-9.]+ \(median; min [0-9.]+, max [0-9.]+\)\n)")))
        << text.out;
    EXPECT_TRUE(std::regex_search(text.out, std::regex(R"(\n   halo wait   : [0-9.]+ / [0-9.]+ / [0-9.]+\n)")))
        << text.out;
    // No answer is known for that grid.
    EXPECT_TRUE(text.out.ends_with("\nresult: unverified\n")) << text.out;
}

// --min-time raises the count until the timed repetitions add up to it,
// and no further: all but the last fall short. (How many that takes is the
// machine's; a repetition takes milliseconds in the release build.)
TEST(RepeatedRuns, MinTimeAddsRepetitionsUntilTheirSecondsAddUp) {
    const ChildResult r = runRanks(2, {"--json", "--grid", "33x17x29", "--sweeps", "20", "--repeat", "1",
                                       "--warmup", "0", "--min-time", "0.3"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<double> seconds = repetitionsIn(r.out);
    ASSERT_FALSE(seconds.empty()) << r.out;
    double sum = 0.0;
    for (const double s : seconds) sum += s;
    EXPECT_GE(sum, 0.3) << r.out;
    if (seconds.size() > 1) EXPECT_LT(sum - seconds.back(), 0.3) << r.out;
    EXPECT_EQ(jsonValue(r.out, "warmups"), "0");
}

struct CorruptedCase {
    const char* name;
    int ranks;
    std::vector<std::string> options;
    const char* flip;
    std::string why;  // a pattern for the text in FAIL (...)
};

void PrintTo(const CorruptedCase& c, std::ostream* os) { *os << c.name; }

class Corrupted : public testing::TestWithParam<CorruptedCase> {};

// The flipped bit shows in the checksum; the report still comes, with the
// reason, and every rank ends with the verdict's status.
TEST_P(Corrupted, FailsTheRunWithItsOwnStatus) {
    const CorruptedCase& c = GetParam();
    const ChildResult text = runRanks(c.ranks, c.options, {}, {std::string("RELAXBENCH_MPI_TEST_FLIP=") + c.flip});
    EXPECT_EQ(text.exitStatus, failedVerdictStatus) << text.err;
    EXPECT_TRUE(std::regex_search(text.out, std::regex("\nresult: FAIL \\(" + c.why + "\\)\n$"))) << text.out;

    std::vector<std::string> options = c.options;
    options.push_back("--json");
    const ChildResult json = runRanks(c.ranks, options, {}, {std::string("RELAXBENCH_MPI_TEST_FLIP=") + c.flip});
    EXPECT_EQ(json.exitStatus, failedVerdictStatus) << json.err;
    EXPECT_TRUE(std::regex_search(json.out, std::regex("\"result\": \"FAIL \\(" + c.why + "\\)\"\\}\n$"))) << json.out;
}

const std::string bits = "gosa 0x[0-9A-F]{8}, checksum 0x[0-9A-F]{16}";

INSTANTIATE_TEST_SUITE_P(
    Runs, Corrupted,
    testing::Values(
        CorruptedCase{"OneRepetitionOfAnyGrid", 3, {"--grid", "33x17x29", "--sweeps", "4", "--repeat", "3"}, "2",
                      "repetition 2 ended with " + bits + ", warm-up 1 with " + bits},
        // Without a warm-up or a second repetition, only the known answer
        // or the whole grid can tell.
        CorruptedCase{"TheOnlyRepetitionOfAPreset", 2, {"--preset", "l3", "--repeat", "1", "--warmup", "0"}, "1",
                      "the run ended with " + bits + ", the known answer is gosa 0x3A9B88FE, checksum "
                      "0xCFD426C47EFF4FCD"},
        CorruptedCase{"TheOnlyRepetitionVerified", 4,
                      {"--grid", "31x19x23", "--sweeps", "5", "--repeat", "1", "--warmup", "0", "--verify"}, "1",
                      "the run ended with " + bits + ", the whole grid on rank 0 with " + bits}),
    [](const auto& info) { return std::string(info.param.name); });

// Every answer in the table is the single-process kernel's; the kernels
// agree bit for bit, so the fastest one computes it here. The two largest
// take seconds and gigabytes, so they are labelled slow.
class KnownAnswers : public testing::TestWithParam<KnownAnswer> {};

TEST_P(KnownAnswers, AreThoseOfTheSingleProcessKernel) {
    const KnownAnswer& k = GetParam();
    const Outcome single = singleProcess(k.imax, k.jmax, k.kmax, k.sweeps, availableRelaxKernels().back());
    EXPECT_EQ(single.gosaBits, k.answer.gosaBits);
    EXPECT_EQ(single.checksum, k.answer.checksum);
}

std::vector<KnownAnswer> answersOf(bool large) {
    std::vector<KnownAnswer> answers;
    for (const KnownAnswer& k : knownAnswers())
        if ((std::int64_t(k.imax) * k.jmax * k.kmax > 1000000) == large) answers.push_back(k);
    return answers;
}

std::string answerName(const testing::TestParamInfo<KnownAnswer>& info) {
    const KnownAnswer& k = info.param;
    return std::to_string(k.imax) + "x" + std::to_string(k.jmax) + "x" + std::to_string(k.kmax) + "_" +
           std::to_string(k.sweeps) + "_sweeps";
}

INSTANTIATE_TEST_SUITE_P(Table, KnownAnswers, testing::ValuesIn(answersOf(false)), answerName);
INSTANTIATE_TEST_SUITE_P(SlowTable, KnownAnswers, testing::ValuesIn(answersOf(true)), answerName);

// Every preset has its answer in the table, at its own sweeps, and a run
// of one passes against it.
TEST(Presets, EachHasAKnownAnswerAndTheSmallestPasses) {
    for (const ProblemPreset& p : problemPresets()) {
        Answer a{};
        EXPECT_TRUE(knownAnswerFor(p.imax, p.jmax, p.kmax, p.sweeps, a)) << p.name;
    }
    const ChildResult r = runRanks(3, {"--json", "--preset", "l2", "--repeat", "2"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(jsonValue(r.out, "result"), "\"PASS\"");
    EXPECT_EQ(jsonValue(r.out, "grid_source"), "\"--preset l2\"");
    EXPECT_NE(r.out.find("\"grid\": [32, 16, 16], \"sweeps\": 200,"), std::string::npos) << r.out;
}

// --memory picks the largest grid of the default shape that fits: the next
// one up would not, on this host's blocks; and refuses a budget that not
// even the smallest grid fits.
TEST(Memory, PicksTheLargestGridThatFitsAndRefusesOneThatCannot) {
    const ChildResult r = runRanks(3, {"--json", "--memory", "20M", "--sweeps", "1", "--repeat", "1", "--warmup", "0"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"("grid": \[([0-9]+), ([0-9]+), ([0-9]+)\])"))) << r.out;
    const std::int32_t n = std::stoi(m[2].str());
    EXPECT_EQ(std::stoi(m[1].str()), 2 * n);
    EXPECT_EQ(std::stoi(m[3].str()), n);
    EXPECT_EQ(jsonValue(r.out, "grid_source"), "\"--memory 20M\"");
    // 20 MB over 56-byte points and their squares: n is about 70.
    EXPECT_GT(n, 50);
    EXPECT_LT(n, 90);

    const ChildResult refused = runRanks(3, {"--memory", "4K"});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_TRUE(std::regex_match(refused.err,
                                 std::regex("relaxbench-mpi: --memory 4K: the smallest grid of the default problem's "
                                            "shape that 3 ranks can share, [0-9]+x[0-9]+x[0-9]+, needs [0-9]+ bytes "
                                            "on host [^ ]+, more than its 4096\n")))
        << refused.err;
}

struct VerifyCase {
    int ranks;
    const char* grid;
    std::int32_t sweeps;
    const char* decomposition;
};

class Verify : public testing::TestWithParam<VerifyCase> {};

// Grids the table does not know, odd in every extent, pass against the
// whole grid on rank 0, and the answer is the single process's.
TEST_P(Verify, OddGridsPassAgainstTheWholeGridOnRankZero) {
    const VerifyCase& c = GetParam();
    const ChildResult r = runRanks(c.ranks, {"--json", "--verify", "--grid", c.grid, "--sweeps", std::to_string(c.sweeps),
                                             "--repeat", "2", "--decomposition", c.decomposition});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(jsonValue(r.out, "result"), "\"PASS\"") << r.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, Verify,
                         testing::Values(VerifyCase{1, "37x21x19", 7, "1d"}, VerifyCase{3, "37x21x19", 7, "1d"},
                                         VerifyCase{4, "37x21x19", 7, "2d"}, VerifyCase{3, "9x45x7", 5, "2d"},
                                         VerifyCase{4, "151x9x13", 3, "1d"}),
                         [](const auto& info) {
                             const VerifyCase& c = info.param;
                             std::string grid = c.grid;
                             for (char& ch : grid) ch = ch == 'x' ? '_' : ch;
                             return std::to_string(c.ranks) + "_ranks_" + grid + "_" + c.decomposition;
                         });

// Refused before any sweep: the whole grid cannot fit beside the blocks
// (which are allocated, never touched, so the host does not feel them).
TEST(Verify, RefusedWhereTheWholeGridDoesNotFitRankZerosHost) {
    const ChildResult r = runRanks(4, {"--verify", "--grid", "1000x1000x700"});
    EXPECT_EQ(r.exitStatus, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex("^relaxbench-mpi: --verify needs [0-9]+ bytes on host [^ ]+ for the whole grid beside the "
                          "ranks' blocks there \\([0-9]+ bytes\\), and the host has [0-9]+ bytes available\n$")))
        << r.err;
}

// A problem that fits the last-level cache measures the cache: one warning
// line and the JSON flag say so, the line naming what measures the memory
// (a preset where one is four times the caches); one of 235 MB does not.
TEST(Context, AProblemThatFitsTheCacheIsFlagged) {
    const ChildResult small = runRanks(2, {"--json", "--grid", "33x17x29", "--sweeps", "1", "--repeat", "1", "--decomposition", "1d"});
    ASSERT_EQ(small.exitStatus, 0) << small.err;
    // Each rank's slab, with the planes around it that its stencils read,
    // spans 16 planes of 33 x 17.
    EXPECT_TRUE(std::regex_match(withoutLoadWarnings(small.err), std::regex("relaxbench-mpi: warning: the whole problem fits in the "
                                                       "last-level caches \\(" + std::to_string(2 * 14 * 4 * 33 * 17 * 16) +
                                                       " bytes of blocks on host [^ ]+, which has [0-9]+ bytes of "
                                                       "them\\), so this run measures the cache, not the memory; "
                                                       "for the memory, run a grid several times the caches, whose "
                                                       "sweeps stream from memory: (--preset [a-z0-9]+ \\([0-9.]+ "
                                                       "times these caches\\) or )?--memory 50% \\(half of every "
                                                       "host's available memory\\)(; no preset is 4 times these "
                                                       "caches)?\n")))
        << small.err;
    EXPECT_EQ(jsonValue(small.out, "fits_in_cache"), "true");
    EXPECT_TRUE(std::regex_search(small.out, std::regex(R"("host_list": \[\{"name": "[^"]+", "ranks": 2, )")))
        << small.out;
    EXPECT_TRUE(std::regex_search(small.out, std::regex(R"("command_line": \["[^"]*relaxbench-mpi", "--json", )")))
        << small.out;

    const ChildResult large =
        runRanks(2, {"--json", "--grid", "256x128x128", "--sweeps", "1", "--repeat", "1", "--warmup", "0"});
    ASSERT_EQ(large.exitStatus, 0) << large.err;
    EXPECT_EQ(withoutMachineWarnings(large.err), "");
    EXPECT_EQ(jsonValue(large.out, "fits_in_cache"), "false");
}

}  // namespace
