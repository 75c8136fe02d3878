// The progress line on standard error, where it reaches a terminal, once
// the run's sweeps have taken a couple of seconds: "sweep 37 of 200,
// repetition 2 of 5, about 12 s left" (a warm-up counted as the other
// messages count it), rewritten in place across the repetitions and
// cleared before anything else is written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mpi/exchange/run_place.h"

// What the run will sweep: --sweeps, --warmup, --repeat, --min-time.
struct ProgressPlan {
    std::int32_t sweeps;
    std::int32_t warmups;
    std::int32_t repeat;
    double minTime;
};

struct SweepProgress {
    bool enabled;
    ProgressPlan plan;
    double afterSeconds;  // of the run, before the line first shows
    double everySeconds;  // at most one line in that
    double start;         // of the run's sweeps, seconds on the caller's clock
    RepetitionCount repetition;  // under way
    std::int64_t sweepsBefore;   // in the repetitions before it
    double timedSeconds;         // of the timed repetitions before it
    double lastShown;            // negative until shown
    std::size_t shownLength;     // of the line on the terminal, 0 once cleared
};

inline constexpr double progressAfterSeconds = 2.0;
inline constexpr double progressEverySeconds = 0.25;

// atOnce (for the tests): from the first sweep, every sweep.
SweepProgress startSweepProgress(bool enabled, ProgressPlan plan, double now, bool atOnce = false);

void beginRepetitionProgress(SweepProgress& progress, RepetitionCount repetition);

// `done` sweeps of the repetition under way have ended.
void showSweepProgress(SweepProgress& progress, std::int32_t done, double now);

// The repetition under way has ended, having timed `seconds` (a warm-up: 0).
void endRepetitionProgress(SweepProgress& progress, double seconds);

// Clears the line if it is shown.
void clearSweepProgress(SweepProgress& progress);

// The estimate of the line: the sweeps left, this repetition's and those of
// the repetitions still to come (--min-time's among them), at the pace so
// far.
double secondsLeft(const SweepProgress& progress, std::int32_t done, double now);
