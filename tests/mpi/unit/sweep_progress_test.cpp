// The progress line that a terminal shows during the sweeps.
#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "mpi/sweep/sweep_progress.h"

namespace {

// Nothing for the first two seconds, then at most four lines a second on
// one terminal line, the last sweep always, and the line cleared at the end.
TEST(SweepProgress, AppearsAfterTwoSecondsAndIsClearedAtTheEnd) {
    const auto r = testing_support::runForked([] {
        SweepProgress p = startSweepProgress(true, 10, 100.0);
        showSweepProgress(p, 1, 101.0);
        showSweepProgress(p, 3, 102.5);
        showSweepProgress(p, 4, 102.6);
        showSweepProgress(p, 6, 103.0);
        showSweepProgress(p, 10, 103.1);
        endSweepProgress(p);
        SweepProgress quiet = startSweepProgress(false, 10, 100.0);
        showSweepProgress(quiet, 5, 105.0);
        endSweepProgress(quiet);
        return 0;
    });
    EXPECT_EQ(r.err, "\rsweep 3 of 10\rsweep 6 of 10\rsweep 10 of 10\r" + std::string(32, ' ') + "\r");
}

}  // namespace
