// The benchmark's run: configuration, timing, the report, the closing pause
// and the end of the process.
#pragma once

#include <cstdint>

#include "kernel/problem.h"
#include "platform/platform.h"

inline constexpr float mflopsScale = 1.0e-6f;         // 0x358637BD
inline constexpr float referenceMflops = 32.27f;      // 0x4201147B

// Process CPU seconds between laps. One per process, in static storage.
struct CpuStopwatch {
    float previousUser;
    float previousKernel;
    std::uint64_t wallClockBase;  // for the fallback when CPU times fail
    platform::Lock lock;
};

extern CpuStopwatch cpuStopwatch;

// Start-up steps, in the order the process runs them.
void recordStopwatchWallClockBase();
void createStopwatchLock();

// CPU seconds since the previous lap; parts receives user and kernel.
float lap(float parts[2]);

// The lap from present user and kernel seconds already sampled.
float lapFrom(CpuStopwatch& stopwatch, float presentUser, float presentKernel, float parts[2]);

// Seconds of wall-clock time elapsed since base, from whole milliseconds.
float elapsedWallClockSeconds(std::uint64_t base, std::uint64_t now);

// The MFLOPS figure for a nonzero cpu, with double intermediates.
float mflopsFor(std::int32_t flopsPerSweep, float cpu);

[[noreturn]] void runBenchmark();

// Prompts until an empty reply; every other reply is run as a command.
void closingPause();

// Runs the end-of-run handlers, then ends the process with the status.
[[noreturn]] void endRun(std::uint32_t status);

// Acts on the first call only.
void runExitHandlers();
