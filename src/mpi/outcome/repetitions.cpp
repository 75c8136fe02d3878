/*
 * Reduces the repetitions' times to minimum, median and maximum, and decides whether to time
 * another.
 */
#include "mpi/outcome/repetitions.h"

#include <algorithm>

Spread spreadOf(std::span<const double> values) {
    if (values.empty()) return {0.0, 0.0, 0.0};
    // Sorts a copy, leaving the caller's values in their order.
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    // Of 5 values this is index 2, the median; of 4, indexes 1 and 2 are averaged.
    const std::size_t middle = sorted.size() / 2;
    const double median = sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
    return {sorted.front(), median, sorted.back()};
}

std::vector<double> secondsOf(std::span<const Repetition> repetitions) {
    std::vector<double> seconds;
    for (const Repetition& r : repetitions) seconds.push_back(r.seconds);
    return seconds;
}

// Both limits must be met: 3 of 3 repetitions in 0.8 s still go on when minTime is 1 s.
bool wantsAnotherRepetition(std::int32_t done, double seconds, std::int32_t repeat, double minTime) {
    return done < repeat || seconds < minTime;
}
