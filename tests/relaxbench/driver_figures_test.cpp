/*
 * Checks the arithmetic behind the benchmark's figures with fixed inputs instead of a running
 * clock. Rates and scores are compared by bit pattern, because a change in intermediate precision
 * may alter just the last bit. The stopwatch keeps its previous readings between laps, so the
 * order of the lapFrom calls matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "relaxbench/bench/driver.h"

namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(DriverFigures, MflopsAndScoreUseDoubleIntermediates) {
    // 62 x 62 x 126 is 484,344 points; at 34 operations each that gives 16,467,696.
    const std::int32_t flopsPerSweep = 62 * 62 * 126 * flopsPerPoint;
    EXPECT_EQ(flopsPerSweep, 16'467'696);
    const struct {
        float cpu;
        std::uint32_t mflops, score;
    } cases[] = {{10.0f, 0x43A4AD4D, 0x41234C93}, {1.0f, 0x454DD8A1, 0x42CC1FB8}};
    for (const auto& c : cases) {
        const float mflops = mflopsFor(flopsPerSweep, c.cpu);
        EXPECT_EQ(bitsOf(mflops), c.mflops) << c.cpu;
        EXPECT_EQ(bitsOf(mflops / referenceMflops), c.score) << c.cpu;
    }
    EXPECT_LT(mflopsFor(flopsPerSweep, -1.0f), 0.0f);
}

TEST(CpuStopwatch, LapIsTheSinglePrecisionDifferenceSinceThePreviousLap) {
    CpuStopwatch stopwatch{};
    platform::createLock(stopwatch.lock);
    float parts[2];
    EXPECT_EQ(lapFrom(stopwatch, 0.25f, 0.125f, parts), 0.375f);
    EXPECT_EQ(parts[0], 0.25f);
    EXPECT_EQ(parts[1], 0.125f);
    // Neither value is exact in binary, so the expected differences are rounded to float first and
    // only then added.
    const float user = 1.1f, kernel = 0.3f;
    const float expectedUser = user - 0.25f, expectedKernel = kernel - 0.125f;
    EXPECT_EQ(lapFrom(stopwatch, user, kernel, parts), expectedUser + expectedKernel);
    EXPECT_EQ(parts[0], expectedUser);
    EXPECT_EQ(parts[1], expectedKernel);
}

TEST(CpuStopwatch, WallClockFallbackCountsWholeMilliseconds) {
    const std::uint64_t base = 133'000'000'000'000'000ull;
    // 12,349,999 units of 100 ns are cut to 1234 ms, not rounded up to 1235.
    EXPECT_EQ(elapsedWallClockSeconds(base, base + 12'349'999), 1.234f);  // 1234.9999 ms
    EXPECT_EQ(elapsedWallClockSeconds(base, base), 0.0f);
    // A clock set back wraps the unsigned count; its low 32 bits read as a
    // negative number of milliseconds.
    EXPECT_LT(elapsedWallClockSeconds(base, base - 20'000), 0.0f);
}

}  // namespace
