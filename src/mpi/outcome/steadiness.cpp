/*
 * Judges a run's steadiness by two independent measures, the variation between repetitions and the
 * mean share of time the ranks wait. steadinessOf gathers a reason for each limit exceeded, and
 * unsteadyWarning joins them into one line.
 */
#include "mpi/outcome/steadiness.h"

#include <cmath>
#include <cstdio>

namespace {

std::string percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100.0);
    return text;
}

}  // namespace

Noise noiseOf(std::span<const double> seconds) {
    // One repetition would make the divisor below zero.
    if (seconds.size() < 2) return {};
    double mean = 0.0;
    for (const double s : seconds) mean += s / double(seconds.size());
    double squares = 0.0;
    for (const double s : seconds) squares += (s - mean) * (s - mean);
    // For 1 and 3 seconds the mean is 2 and the squares sum to 2, so the deviation is 1.414 and
    // the coefficient 0.707.
    const double stddev = std::sqrt(squares / double(seconds.size() - 1));
    return {stddev, mean > 0.0 ? std::optional<double>(stddev / mean) : std::nullopt};
}

// A rank with no recorded time counts as not waiting, which avoids dividing by zero.
double waitingShare(const RankTimes& t) { return t.total > 0.0 ? (t.halo + t.chain + t.threadWait) / t.total : 0.0; }

Steadiness steadinessOf(std::span<const double> seconds, std::span<const RankTimes> ranks) {
    Steadiness s{true, {}};
    if (const Noise n = noiseOf(seconds); n.cv && *n.cv > steadyCvAtMost)
        s.reasons.push_back("the repetitions vary by " + percent(*n.cv) + " (coefficient of variation, steady up to " +
                            percent(steadyCvAtMost) + ")");
    double waiting = 0.0;
    for (const RankTimes& t : ranks) waiting += waitingShare(t) / double(ranks.size());
    // Ranks weigh equally: shares of 0.8 and 0.3 average 0.55, above the limit of 0.5. A value
    // equal to the limit is still steady.
    if (waiting > steadyWaitingAtMost)
        s.reasons.push_back("the ranks wait " + percent(waiting) +
                            " of a repetition for halo rows, the chain and their other threads (steady up to " +
                            percent(steadyWaitingAtMost) + ")");
    // Derived from the reasons, so flag and list cannot disagree.
    s.steady = s.reasons.empty();
    return s;
}

std::string unsteadyWarning(const Steadiness& s) {
    if (s.steady) return {};
    std::string line = "relaxbench-mpi: warning: the figure is unsteady: ";
    for (std::size_t n = 0; n < s.reasons.size(); ++n) line += (n == 0 ? "" : "; ") + s.reasons[n];
    return line +
           ". What usually helps: ranks bound to cores by the launcher (mpirun --bind-to core), an idle machine, "
           "and more repetitions (--min-time S)\n";
}
