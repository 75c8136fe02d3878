// "sweep n of N" on standard error, kept on one line, for a run that has
// taken longer than a couple of seconds and whose standard error reaches a
// terminal.
#pragma once

#include <cstdint>

struct SweepProgress {
    bool enabled;
    std::int32_t total;
    double start;      // seconds, on the caller's clock
    double lastShown;  // negative until shown
};

inline constexpr double progressAfterSeconds = 2.0;
inline constexpr double progressEverySeconds = 0.25;

SweepProgress startSweepProgress(bool enabled, std::int32_t total, double now);

void showSweepProgress(SweepProgress& progress, std::int32_t done, double now);

// Clears the line if it was ever shown.
void endSweepProgress(const SweepProgress& progress);
