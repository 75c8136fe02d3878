// The bound beside the sweeps' figure: the bytes a sweep moves, the rate at
// which the sweeps moved them and the rate of the streaming pass, which
// moves the same bytes without the arithmetic, on the same split. Where the
// run fits the caches, the pass streams from them: a bound of the cache,
// not of the memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mpi/sweep/streaming_passes.h"

struct BoundFigures {
    std::int64_t bytesPerSweep;
    double sweepsGbPerS;  // of the median repetition, 10^9 bytes a second
    double passGbPerS;    // of the fastest pass
    double fraction;      // sweepsGbPerS / passGbPerS
    bool cache;           // the run fits the last-level caches
    double seconds;       // the fastest pass's
    std::int32_t passes;  // timed
    double totalSeconds;  // of all the passes, the warm one included
};

// Of `sweeps` sweeps of bytesPerSweep bytes in medianSeconds, and the passes.
BoundFigures boundFiguresOf(std::int64_t bytesPerSweep, std::int32_t sweeps, double medianSeconds,
                            const PassTimes& passes, bool fitsInCache);

// The text report's line, "" without a bound (--no-bound).
std::string boundLine(const std::optional<BoundFigures>& bound);

// The JSON value of the key "bound": an object, or null.
std::string boundJson(const std::optional<BoundFigures>& bound);
