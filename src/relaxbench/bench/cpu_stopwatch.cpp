/*
 * Measures process CPU time as laps, each the difference from the readings the previous lap stored
 * in the shared cpuStopwatch. When the CPU times cannot be had, wall-clock time since the recorded
 * base stands in as user time, with kernel time zero. The base and the lock must therefore be set
 * up before the first lap.
 */
#include "relaxbench/bench/driver.h"

CpuStopwatch cpuStopwatch;

void recordStopwatchWallClockBase() { cpuStopwatch.wallClockBase = platform::wallClockTicks(); }

void createStopwatchLock() { platform::createLock(cpuStopwatch.lock); }

float elapsedWallClockSeconds(std::uint64_t base, std::uint64_t now) {
    // The division drops part milliseconds: 15,009,999 ticks give 1500 ms, hence 1.5 seconds.
    const auto milliseconds = static_cast<std::int32_t>(static_cast<std::uint32_t>((now - base) / 10'000u));
    return static_cast<float>(static_cast<double>(milliseconds) / 1000.0);
}

float lapFrom(CpuStopwatch& stopwatch, float presentUser, float presentKernel, float parts[2]) {
    platform::acquireLock(stopwatch.lock);
    parts[0] = presentUser - stopwatch.previousUser;
    parts[1] = presentKernel - stopwatch.previousKernel;
    stopwatch.previousUser = presentUser;
    stopwatch.previousKernel = presentKernel;
    platform::releaseLock(stopwatch.lock);
    return parts[0] + parts[1];
}

float lap(float parts[2]) {
    double user = 0.0;
    double kernel = 0.0;
    float presentUser = 0.0f;
    float presentKernel = 0.0f;
    if (platform::processCpuTimes(user, kernel)) {
        presentUser = static_cast<float>(user);
        presentKernel = static_cast<float>(kernel);
    } else {
        presentUser = elapsedWallClockSeconds(cpuStopwatch.wallClockBase, platform::wallClockTicks());
    }
    return lapFrom(cpuStopwatch, presentUser, presentKernel, parts);
}
