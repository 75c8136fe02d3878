// Where a run is, in the words that the watchdog's line and the
// interruption line share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mpi/exchange/run_place.h"

namespace {

// The warm-ups are counted apart from the timed repetitions, which count
// from 1 again; --min-time may add timed ones past --repeat.
TEST(RepetitionCount, WarmupsThenTimedEachFromOne) {
    struct Case {
        std::int32_t n, warmups, repeat;
        const char* words;
    };
    for (const Case c : {Case{1, 1, 5, "sweep 3 of 9, warm-up 1 of 1"}, Case{2, 1, 5, "sweep 3 of 9, repetition 1 of 5"},
                         Case{1, 0, 5, "sweep 3 of 9, repetition 1 of 5"},
                         Case{3, 2, 1, "sweep 3 of 9, repetition 1 of 1"},
                         Case{9, 2, 5, "sweep 3 of 9, repetition 7 of 7"},
                         Case{2, 3, 5, "sweep 3 of 9, warm-up 2 of 3"}}) {
        char text[96];
        const RepetitionCount count = repetitionCountOf(c.n, c.warmups, c.repeat);
        EXPECT_EQ(std::string(text, appendRunPlace(text, 0, 3, 9, count)), c.words)
            << c.n << " of " << c.warmups << " + " << c.repeat;
    }
    char text[96];
    EXPECT_EQ(std::string(text, appendRunPlace(text, 0, 0, 5, {})), "sweep 0 of 5");
}

}  // namespace
