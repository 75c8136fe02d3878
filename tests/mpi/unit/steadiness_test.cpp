// How steady a run's figure is: the repetitions' spread and the ranks'
// waits, judged apart from the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi/outcome/steadiness.h"

namespace {

// The sample standard deviation (over n - 1, not n: 1.118 for these), and
// none at all from one repetition rather than a spread of 0.
TEST(Noise, SampleStandardDeviationAndNoneFromOneRepetition) {
    const std::vector<double> four{1.0, 2.0, 3.0, 4.0};
    const Noise n = noiseOf(four);
    ASSERT_TRUE(n.stddev && n.cv);
    EXPECT_NEAR(*n.stddev, 1.2909944, 1e-7);
    EXPECT_NEAR(*n.cv, 1.2909944 / 2.5, 1e-7);
    const std::vector<double> one{0.5};
    EXPECT_FALSE(noiseOf(one).stddev);
    EXPECT_FALSE(noiseOf(one).cv);
}

// A rank's times: `waiting` of `total` spent in halo, chain and thread
// waits, the rest updating.
RankTimes waitingRank(double waiting, double total) {
    return {total - waiting, 0.0, waiting / 2, waiting / 4, waiting / 4, 0.0, total};
}

TEST(Steadiness, WideSpreadOrMostlyWaitingRanksAreUnsteady) {
    struct Case {
        const char* name;
        std::vector<double> seconds;
        std::vector<RankTimes> ranks;
        std::vector<std::string> reasons;  // what each begins with
    };
    const std::string spread = "the repetitions vary by ";
    const std::string waits = "the ranks wait ";
    const std::vector<Case> cases{
        {"steady", {1.0, 1.02, 0.99}, {waitingRank(0.1, 1.0), waitingRank(0.2, 1.0)}, {}},
        {"wide spread", {1.0, 1.5, 0.9}, {waitingRank(0.1, 1.0)}, {spread + "28.4%"}},
        {"mostly waiting, on average over the ranks", {1.0, 1.0}, {waitingRank(0.9, 1.0), waitingRank(0.3, 1.0)},
         {waits + "60.0%"}},
        {"one rank waiting while the others work", {1.0, 1.0}, {waitingRank(0.9, 1.0), waitingRank(0.0, 1.0),
                                                                 waitingRank(0.0, 1.0)}, {}},
        {"one repetition: no spread to judge", {2.0}, {waitingRank(0.1, 2.0)}, {}},
        {"both", {1.0, 3.0}, {waitingRank(1.8, 2.0)}, {spread + "70.7%", waits + "90.0%"}},
    };
    for (const Case& c : cases) {
        const Steadiness s = steadinessOf(c.seconds, c.ranks);
        EXPECT_EQ(s.steady, c.reasons.empty()) << c.name;
        ASSERT_EQ(s.reasons.size(), c.reasons.size()) << c.name;
        for (std::size_t n = 0; n < c.reasons.size(); ++n)
            EXPECT_TRUE(s.reasons[n].starts_with(c.reasons[n])) << c.name << ": " << s.reasons[n];
        const std::string warning = unsteadyWarning(s);
        if (s.steady) {
            EXPECT_EQ(warning, "") << c.name;
            continue;
        }
        // One line, what is unsteady and what usually helps.
        EXPECT_TRUE(warning.starts_with("relaxbench-mpi: warning: the figure is unsteady: " + s.reasons[0])) << warning;
        EXPECT_EQ(warning.find('\n'), warning.size() - 1) << warning;
        for (const char* help : {"--bind-to core", "an idle machine", "--min-time"})
            EXPECT_NE(warning.find(help), std::string::npos) << warning;
    }
}

// The parts of a rank's repetition add up to its seconds: each thread's
// mean, the chain, and the rest as other, which is never negative.
TEST(RankTimes, PartsAreTheThreadsMeanAndOtherTheRest) {
    const std::vector<ThreadTimes> threads{{0.4, 0.1, 0.2, 0.1}, {0.2, 0.1, 0.0, 0.5}};
    const RankTimes t = rankTimesOf(threads, 0.05, 1.0);
    EXPECT_DOUBLE_EQ(t.update, 0.3);
    EXPECT_DOUBLE_EQ(t.copy, 0.1);
    EXPECT_DOUBLE_EQ(t.halo, 0.1);
    EXPECT_DOUBLE_EQ(t.threadWait, 0.3);
    EXPECT_DOUBLE_EQ(t.chain, 0.05);
    EXPECT_NEAR(t.other, 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(t.total, 1.0);
    // Parts read on another clock than the repetition's, a little longer.
    const RankTimes over = rankTimesOf(threads, 0.25, 1.0);
    EXPECT_EQ(over.other, 0.0);
    EXPECT_NEAR(over.total, 1.05, 1e-12);
}

}  // namespace
