// The progress line that a terminal shows during the sweeps, and its
// estimate of the time left.
#include <gtest/gtest.h>

#include <string>

#include "mpi/exchange/run_place.h"
#include "mpi/sweep/sweep_progress.h"
#include "support/child_process.h"

namespace {

// Nothing for the run's first two seconds, then at most four lines a
// second on one terminal line, each repetition's last sweep always, the
// warm-up named as the other messages name it, spaces over a longer line
// before, and the line cleared once at the end; nothing at all when not
// enabled.
TEST(SweepProgress, OneLineAcrossTheRepetitionsClearedAtTheEnd) {
    const auto r = testing_support::runForked([] {
        SweepProgress p = startSweepProgress(true, {10, 1, 2, 0.0}, 100.0);
        beginRepetitionProgress(p, repetitionCountOf(1, 1, 2));
        showSweepProgress(p, 1, 101.0);
        showSweepProgress(p, 5, 102.5);
        showSweepProgress(p, 6, 102.6);
        showSweepProgress(p, 10, 102.7);
        endRepetitionProgress(p, 0.0);
        beginRepetitionProgress(p, repetitionCountOf(2, 1, 2));
        showSweepProgress(p, 5, 104.0);
        clearSweepProgress(p);
        clearSweepProgress(p);
        SweepProgress quiet = startSweepProgress(false, {10, 1, 2, 0.0}, 100.0);
        beginRepetitionProgress(quiet, repetitionCountOf(1, 1, 2));
        showSweepProgress(quiet, 5, 105.0);
        clearSweepProgress(quiet);
        return 0;
    });
    const std::string first = "sweep 5 of 10, warm-up 1 of 1, about 13 s left";
    const std::string last = "sweep 10 of 10, warm-up 1 of 1, about 6 s left";
    const std::string timed = "sweep 5 of 10, repetition 1 of 2, about 4 s left";
    EXPECT_EQ(r.err, "\r" + first + "\r" + last + std::string(first.size() - last.size(), ' ') + "\r" + timed + "\r" +
                         std::string(timed.size(), ' ') + "\r");
}

// At the pace so far: this repetition's sweeps left, then the warm-ups' and
// timed repetitions' still to come, as many more as --min-time needs.
TEST(SweepProgress, EstimatesTheSweepsLeftAtThePaceSoFar) {
    struct Case {
        const char* name;
        ProgressPlan plan;
        std::int32_t n;  // the repetition under way, the warm-ups first
        std::int64_t sweepsBefore;
        double timedSeconds;
        std::int32_t done;
        double elapsed;
        double left;
    };
    for (const Case c : {Case{"warm-up", {10, 1, 3, 0.0}, 1, 0, 0.0, 5, 5.0, 35.0},
                         Case{"second of two warm-ups", {10, 2, 1, 0.0}, 2, 10, 0.0, 5, 15.0, 15.0},
                         Case{"timed", {10, 1, 3, 0.0}, 2, 10, 0.0, 5, 15.0, 25.0},
                         Case{"the last sweep", {10, 1, 3, 0.0}, 4, 30, 20.0, 10, 40.0, 0.0},
                         Case{"--min-time past --repeat", {10, 0, 1, 100.0}, 1, 0, 0.0, 5, 5.0, 95.0},
                         Case{"--min-time after a warm-up", {10, 1, 1, 50.0}, 1, 0, 0.0, 10, 10.0, 50.0},
                         Case{"--min-time reached", {10, 0, 1, 20.0}, 3, 20, 20.0, 5, 25.0, 5.0}}) {
        SweepProgress p = startSweepProgress(false, c.plan, 0.0);
        beginRepetitionProgress(p, repetitionCountOf(c.n, c.plan.warmups, c.plan.repeat));
        p.sweepsBefore = c.sweepsBefore;
        p.timedSeconds = c.timedSeconds;
        EXPECT_DOUBLE_EQ(secondsLeft(p, c.done, c.elapsed), c.left) << c.name;
    }
}

}  // namespace
