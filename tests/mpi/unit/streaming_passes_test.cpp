// How many streaming passes the bound times.
#include <gtest/gtest.h>

#include "mpi/sweep/streaming_passes.h"

namespace {

// 3 passes at least, 10 at most, and between them only while the passes
// stay within a fiftieth of the timed sweeps' 10 s.
TEST(BoundPasses, ThreeToTenWithinAFiftiethOfTheSweeps) {
    const PassRule rule = boundPassRule(10.0);
    struct Case {
        std::int32_t done;
        double seconds;
        bool another;
    };
    for (const Case c : {Case{0, 0.0, true}, Case{2, 5.0, true}, Case{3, 0.19, true}, Case{3, 0.2, false},
                         Case{9, 0.1, true}, Case{10, 0.1, false}})
        EXPECT_EQ(wantsAnotherPass(rule, c.done, c.seconds), c.another) << c.done << " passes, " << c.seconds << " s";
}

}  // namespace
