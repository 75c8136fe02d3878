// A wait's clock leaves out the time the waiting rank was not running.
#include <gtest/gtest.h>

#include "mpi/exchange/wait_clock.h"

namespace {

// Looks a millisecond apart count; a look 30 s after the one before (the
// rank stopped, then resumed) does not, nor does one a second apart under a
// limit of two seconds, where half a second would.
TEST(WaitClock, CountsOnlyTheTimeTheRankWasThereToLook) {
    WaitClock clock = startWaitClock(100.0);
    for (int n = 1; n <= 10; ++n) lookAt(clock, 100.0 + 0.001 * n, 60.0);
    EXPECT_NEAR(clock.waited, 0.010, 1e-9);
    EXPECT_NEAR(lookAt(clock, 130.010, 60.0), 0.010, 1e-9);
    EXPECT_NEAR(lookAt(clock, 130.510, 60.0), 0.510, 1e-9);
    EXPECT_NEAR(lookAt(clock, 131.510, 2.0), 0.510, 1e-9);
    EXPECT_NEAR(lookAt(clock, 132.010, 2.0), 1.010, 1e-9);
    EXPECT_DOUBLE_EQ(longestLookGap(60.0), 1.0);
    EXPECT_DOUBLE_EQ(longestLookGap(1.0), 0.25);
}

}  // namespace
