// The logic of relaxbench-mpi's repetitions, verdict, escaping, context and
// interruption line, apart from MPI.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "mpi/setup/escaped_text.h"
#include "mpi/sweep/interruption.h"
#include "mpi/outcome/repetitions.h"
#include "mpi/outcome/run_context.h"
#include "mpi/outcome/verdict.h"

namespace {

TEST(Spread, MinMedianAndMaxOfOddAndEvenCounts) {
    // The values are out of order on purpose, so taking the first, middle and last as they stand
    // would give 0.5, 0.1 and 0.3 and fail.
    const std::vector<double> odd{0.5, 0.1, 0.3};
    const Spread o = spreadOf(odd);
    EXPECT_EQ(o.min, 0.1);
    EXPECT_EQ(o.median, 0.3);
    EXPECT_EQ(o.max, 0.5);
    const std::vector<double> even{0.4, 0.1, 0.2, 0.3};
    // An even count has no middle value, so the median is the mean of the two middle ones, (0.2 +
    // 0.3) / 2. That sum may round, hence the comparison with tolerance.
    EXPECT_DOUBLE_EQ(spreadOf(even).median, 0.25);
}

TEST(Repetitions, GoOnToTheCountThenToTheMinimumTime) {
    // Both conditions must be met before the repetitions stop: 4 of 5 goes on whatever the time,
    // and 5 of 5 goes on at 0.9 of 1.0. Reaching the minimum exactly is enough.
    EXPECT_TRUE(wantsAnotherRepetition(4, 10.0, 5, 0.0));
    EXPECT_FALSE(wantsAnotherRepetition(5, 0.1, 5, 0.0));
    EXPECT_TRUE(wantsAnotherRepetition(5, 0.9, 5, 1.0));
    EXPECT_FALSE(wantsAnotherRepetition(7, 1.0, 5, 1.0));
}

const Answer right{0x3ADD5188u, 0x24FFC4BD8948B35Dull};
// Differs from the right answer in the checksum's lowest bit alone, with equal gosa bits, so a
// verdict that compared only gosa would miss it.
const Answer wrong{0x3ADD5188u, 0x24FFC4BD8948B35Cull};
const Repetition good{0.1, right.gosaBits, right.checksum};
const Repetition bad{0.1, wrong.gosaBits, wrong.checksum};

struct VerdictCase {
    const char* name;
    std::vector<Repetition> repetitions;
    std::optional<Answer> known;
    std::optional<Answer> verified;
    VerdictKind kind;
    std::string text;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdicts : public testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, SayWhy) {
    const VerdictCase& c = GetParam();
    // The 1 is the count of warm-ups leading the list. They are compared too but numbered apart,
    // so the third entry is reported as repetition 2.
    const Verdict v = verdictOf(c.repetitions, 1, c.known, c.verified);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.text, c.text);
}

const std::string rightText = "gosa 0x3ADD5188, checksum 0x24FFC4BD8948B35D";
const std::string wrongText = "gosa 0x3ADD5188, checksum 0x24FFC4BD8948B35C";

// An empty answer means there is nothing to compare with. Where both are given both must agree:
// the last case matches the known answer and still fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, Verdicts,
    testing::Values(
        VerdictCase{"AllAgreeWithTheKnownAnswer", {good, good, good}, right, {}, VerdictKind::pass, "PASS"},
        VerdictCase{"AllAgreeWithTheWholeGrid", {good, good}, {}, right, VerdictKind::pass, "PASS"},
        VerdictCase{"AllAgreeAndNothingToCompare", {good, good}, {}, {}, VerdictKind::unverified, "unverified"},
        VerdictCase{"OneDiffers", {good, good, bad}, {}, {}, VerdictKind::fail,
                    "FAIL (repetition 2 ended with " + wrongText + ", warm-up 1 with " + rightText + ")"},
        VerdictCase{"AgreeOnAWrongAnswer", {bad, bad}, right, {}, VerdictKind::fail,
                    "FAIL (the run ended with " + wrongText + ", the known answer is " + rightText + ")"},
        VerdictCase{"TheWholeGridDisagrees", {good, good}, right, wrong, VerdictKind::fail,
                    "FAIL (the run ended with " + rightText + ", the whole grid on rank 0 with " + wrongText + ")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EscapedText, ControlCharactersAndTheBackslashAsJsonWritesThem) {
    // Both kinds of quote come back unchanged, and 0x7f is escaped like the codes below 0x20.
    EXPECT_EQ(escapedText("a\x1b[2J\r\n\t\\b\x7f\x01\"'"), "a\\u001b[2J\\r\\n\\t\\\\b\\u007f\\u0001\"'");
    // Bytes from 0x80 up must pass untouched, or UTF-8 text would be broken up.
    EXPECT_EQ(escapedText("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST(InterruptionLine, NamesTheSweepAndTheRepetition) {
    char line[160];
    // The call returns the length of what it wrote, and that bounds the string.
    EXPECT_EQ(std::string(line, interruptionLine(line, 37, 200, 2, 5, false)),
              "relaxbench-mpi: interrupted at sweep 37 of 200, repetition 2 of 5\n");
    EXPECT_EQ(std::string(line, interruptionLine(line, 0, 2147483647, 1, 1, true)),
              "relaxbench-mpi: interrupted at sweep 0 of 2147483647, warm-up 1 of 1\n");
}

TEST(RunContext, HostsInTheOrderOfTheirFirstRankAndTheCacheCheckOnEach) {
    const std::vector<std::string> names{"a", "b", "a", "b"};
    // The lists run parallel, one entry per rank, so ranks 0 and 2 share host a.
    const std::vector<HostContext> hosts = hostsOf(names, {"x", "y", "x", "y"}, {1000, 2000, 1000, 2000});
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].name, "a");
    EXPECT_EQ(hosts[0].ranks, 2);
    EXPECT_EQ(hosts[1].cpu, "y");
    // Needs are summed per host: 500 + 500 just fits a's 1000. One byte more on rank 2 fails the
    // whole run, though b still fits.
    EXPECT_TRUE(fitsInCache(hosts, names, {500, 1000, 500, 1000}));
    EXPECT_FALSE(fitsInCache(hosts, names, {500, 1000, 501, 1000}));
    // A negative cache size never counts as fitting, even for one byte.
    EXPECT_FALSE(fitsInCache(hostsOf({"a"}, {"x"}, {-1}), {"a"}, {1}));
    EXPECT_EQ(gridBytesOf(128, 64, 64), 14 * 4 * 128 * 64 * 64);
}

}  // namespace
