// How steady a run's figure is, apart from whether its answer is right:
// the spread of the timed repetitions and the share of a repetition the
// ranks spend waiting. The thresholds come from runs measured idle and
// loaded (docs/report-format.md gives them).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mpi/sweep/rank_times.h"

// The repetitions' sample standard deviation (over n - 1) and coefficient
// of variation (it over the mean); neither with fewer than two.
struct Noise {
    std::optional<double> stddev;
    std::optional<double> cv;
};

Noise noiseOf(std::span<const double> seconds);

// A run is unsteady above either.
inline constexpr double steadyCvAtMost = 0.10;
inline constexpr double steadyWaitingAtMost = 0.5;

// The share of a repetition a rank waits: for halo rows, the chain and
// its other threads.
double waitingShare(const RankTimes& t);

struct Steadiness {
    bool steady;
    std::vector<std::string> reasons;  // why not, one each
};

Steadiness steadinessOf(std::span<const double> seconds, std::span<const RankTimes> ranks);

// The one warning line of an unsteady run, what usually helps included;
// empty for a steady one.
std::string unsteadyWarning(const Steadiness& s);
