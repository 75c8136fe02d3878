// The repetitions of a run: each starts from the initial grid and must end
// with the same answer; their seconds give the figures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// What one repetition ended with, on rank 0.
struct Repetition {
    double seconds;  // barrier to barrier
    std::uint32_t gosaBits;
    std::uint64_t checksum;
};

struct Spread {
    double min;
    double median;  // of an even count, the mean of the two middle ones
    double max;
};

Spread spreadOf(std::span<const double> values);

std::vector<double> secondsOf(std::span<const Repetition> repetitions);

// Whether the timed repetitions go on after `done` of them that took
// `seconds` in all: to at least `repeat`, then until `minTime` is reached.
bool wantsAnotherRepetition(std::int32_t done, double seconds, std::int32_t repeat, double minTime);
