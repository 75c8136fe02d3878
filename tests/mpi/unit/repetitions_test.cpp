// The repetitions' spread of times, and when another one is wanted.
#include <gtest/gtest.h>

#include <vector>

#include "mpi/outcome/repetitions.h"

namespace {

// Neither list is sorted, so the median has to come from ordered values.
TEST(Spread, MinMedianAndMaxOfOddAndEvenCounts) {
    const std::vector<double> odd{0.5, 0.1, 0.3};
    const Spread o = spreadOf(odd);
    EXPECT_EQ(o.min, 0.1);
    EXPECT_EQ(o.median, 0.3);
    EXPECT_EQ(o.max, 0.5);
    // The two middle values are averaged: (0.2 + 0.3) / 2 = 0.25.
    const std::vector<double> even{0.4, 0.1, 0.2, 0.3};
    EXPECT_DOUBLE_EQ(spreadOf(even).median, 0.25);
}

// Both conditions count: 4 of 5 goes on whatever the time, 5 of 5 goes on at 0.9 of 1.0, and
// reaching 1.0 exactly ends it.
TEST(Repetitions, GoOnToTheCountThenToTheMinimumTime) {
    EXPECT_TRUE(wantsAnotherRepetition(4, 10.0, 5, 0.0));
    EXPECT_FALSE(wantsAnotherRepetition(5, 0.1, 5, 0.0));
    EXPECT_TRUE(wantsAnotherRepetition(5, 0.9, 5, 1.0));
    EXPECT_FALSE(wantsAnotherRepetition(7, 1.0, 5, 1.0));
}

}  // namespace
