// The bound's figures from the sweeps' seconds and the passes'.
#include <gtest/gtest.h>

#include "mpi/outcome/bound_figures.h"

namespace {

// 200 sweeps of 1 GB in 4 s and a fastest pass of 0.01 s: 50 GB/s
// against 100, half the pass.
TEST(BoundFigures, AreTheSweepsAndThePassesBytesOverTheirSeconds) {
    const BoundFigures b = boundFiguresOf(1000000000, 200, 4.0, {0.01, 7, 0.12}, false);
    EXPECT_EQ(b.bytesPerSweep, 1000000000);
    EXPECT_DOUBLE_EQ(b.sweepsGbPerS, 50.0);
    EXPECT_DOUBLE_EQ(b.passGbPerS, 100.0);
    EXPECT_DOUBLE_EQ(b.fraction, 0.5);
    EXPECT_FALSE(b.cache);
    EXPECT_EQ(b.seconds, 0.01);
    EXPECT_EQ(b.passes, 7);
    EXPECT_EQ(b.totalSeconds, 0.12);
}

}  // namespace
