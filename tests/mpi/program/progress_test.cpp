// The progress line as a user at a terminal meets it through the launcher:
// the repetition (a warm-up named as such), the sweep and the time left on
// one line rewritten in place, cleared before anything else is written;
// and nothing of it where standard error is a pipe. A test hook shows it
// from the first sweep, so that no case waits for a slow machine.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mpi_runs.h"
#include "support/terminal_posix.h"

namespace {

using testing_support::ChildResult;

const std::vector<std::string> atOnce{"RELAXBENCH_MPI_TEST_PROGRESS=1"};
const std::vector<std::string> options{"--grid", "33x17x29", "--sweeps", "3", "--repeat", "2", "--warmup", "1"};

TEST(Progress, OnATerminalOneLineRewrittenAndClearedBeforeTheRest) {
    const ChildResult r =
        testing_support::runWithErrorOnTerminal("/usr/bin/env", mpiRun(2, options, {}, atOnce));
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(" machine : ")) << r.out;
    EXPECT_NE(r.out.find("\n ranks : 2   hosts : 1\n"), std::string::npos) << r.out;
    // Every place of the run in turn, each over the line before.
    std::string places;
    for (const char* repetition : {"warm-up 1 of 1", "repetition 1 of 2", "repetition 2 of 2"})
        for (const char* sweep : {"1", "2", "3"})
            places += std::string(R"(\rsweep )") + sweep + " of 3, " + repetition + R"(, about [0-9]+ s left *)";
    // Then the line cleared, before the warnings that follow the sweeps;
    // the cache's comes before the first.
    const std::regex terminal("(relaxbench-mpi: warning: [^\r\n]*\n)*" + places +
                              R"(\r +\r(relaxbench-mpi: warning: [^\r\n]*\n)*)");
    EXPECT_TRUE(std::regex_match(r.err, terminal)) << r.err;
}

TEST(Progress, NothingOfItOnAPipe) {
    const ChildResult r = runRanks(2, options, {}, atOnce);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_FALSE(std::regex_search(r.err, std::regex("(sweep|warm-up|repetition) [0-9]+ of"))) << r.err;
}

}  // namespace
