/*
 * Checks the grid's setup and the relax entry point. InitialState runs initialiseGrid over random
 * contents and compares the arrays point by point; Relax runs its tests once per available kernel,
 * forced before the test body. The tests share one global grid, so each sets extents and contents
 * first, and whole-grid snapshots serve to compare or rewind it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <ostream>

#include "support/grid_state.h"

namespace {

struct Extents {
    std::int32_t imax, jmax, kmax;
};

void PrintTo(const Extents& e, std::ostream* os) { *os << e.imax << 'x' << e.jmax << 'x' << e.kmax; }

bool inActiveBox(std::int32_t i, std::int32_t j, std::int32_t k) {
    return i <= grid.imax && j <= grid.jmax && k <= grid.kmax;
}

class InitialState : public testing::TestWithParam<Extents> {};

TEST_P(InitialState, FillsTheActiveBoxAndZeroesTheRest) {
    const Extents e = GetParam();
    // Random values first, so that a zero found outside the active box must have been written by
    // initialiseGrid.
    randomiseGrid(e.imax, e.jmax, e.kmax, 1);
    // Static because the array is large for a stack. initialiseGrid must leave nextSolution as it
    // was.
    static float untouched[gridPoints];
    std::memcpy(untouched, grid.nextSolution, sizeof untouched);
    initialiseGrid();

    const Coefficients& c = grid.coef;
    struct Constant {
        const float* field;
        float value;
    };
    const Constant constants[] = {
        {c.fwdI, 1.0f},    {c.fwdJ, 1.0f},           {c.fwdK, 1.0f},           {c.bwdI, 1.0f},
        {c.bwdJ, 1.0f},    {c.bwdK, 1.0f},           {c.diagScale, 1.0f / 6.0f}, {c.crossIJ, 0.0f},
        {c.crossJK, 0.0f}, {c.crossIK, 0.0f},        {grid.sourceTerm, 0.0f},  {grid.updateMask, 1.0f},
    };
    // The profile is (k-1)^2 / (kmax-1)^2: for kmax 3 the planes hold 0, 0.25 and 1. Here kmax
    // must be at least 2, or plane 1 divides zero by zero.
    const double lastSquare = double((e.kmax - 1) * (e.kmax - 1));
    for (std::int32_t k = 1; k <= mkmax; ++k)
        for (std::int32_t j = 1; j <= mjmax; ++j)
            for (std::int32_t i = 1; i <= mimax; ++i) {
                const std::int32_t n = gridIndex(i, j, k);
                const bool inside = inActiveBox(i, j, k);
                for (const Constant& f : constants) ASSERT_EQ(f.field[n], inside ? f.value : 0.0f) << n;
                // Divided in double and rounded once to float, since the comparison below is
                // exact.
                const auto profile = static_cast<float>(double((k - 1) * (k - 1)) / lastSquare);
                ASSERT_EQ(grid.solution[n], inside ? profile : 0.0f) << n;
            }
    EXPECT_EQ(std::memcmp(untouched, grid.nextSolution, sizeof untouched), 0);
}

INSTANTIATE_TEST_SUITE_P(Extents, InitialState,
                         testing::Values(Extents{128, 64, 64}, Extents{3, 3, 3}, Extents{129, 65, 65},
                                         Extents{5, 9, 2}),
                         printedName);

class Relax : public testing::TestWithParam<RelaxKernel> {
protected:
    void SetUp() override { ASSERT_TRUE(forceRelaxKernel(GetParam())); }
};

TEST_P(Relax, NonPositiveLoopCountTouchesNothing) {
    for (const std::int32_t loops : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        randomiseGrid(128, 64, 64, 2);
        static Grid before;
        before = grid;
        // A value other than zero shows that gosa is not even cleared.
        float gosa = 0.25f;
        relax(loops, gosa);
        EXPECT_EQ(gosa, 0.25f);
        EXPECT_EQ(std::memcmp(&before, &grid, sizeof grid), 0) << loops;
    }
}

TEST_P(Relax, ExtentsOfTwoOrLessChangeNothingAndGiveZero) {
    for (const Extents e : {Extents{2, 64, 64}, Extents{128, 2, 64}, Extents{128, 64, 2}, Extents{1, 1, 1},
                            Extents{0, 0, 0}}) {
        randomiseGrid(e.imax, e.jmax, e.kmax, 3);
        static Grid before;
        before = grid;
        float gosa = 0.25f;
        relax(2, gosa);
        // Comparing bits demands +0; a plain float comparison would accept -0 too.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), 0u);
        EXPECT_EQ(std::memcmp(&before, &grid, sizeof grid), 0) << e.imax << ' ' << e.jmax << ' ' << e.kmax;
    }
}

// A single interior point worked by hand: its i and j neighbours lie on
// plane 2 (0.25), the k neighbours on planes 1 (0) and 3 (1).
TEST_P(Relax, SinglePointWorkedByHand) {
    configureStandard(3, 3, 3);
    float gosa = 0.0f;
    relax(1, gosa);
    // The neighbours add up to 4 * 0.25 + 0 + 1 = 2, so the correction is 2/6 - 0.25, about
    // 0.0833, and the new value about 0.3167. Only the final results are rounded to float.
    const double correction = 2.0 * double(1.0f / 6.0f) - 0.25;
    EXPECT_EQ(gosa, static_cast<float>(correction * correction));
    EXPECT_EQ(grid.nextSolution[gridIndex(2, 2, 2)], static_cast<float>(0.25 + double(0.8f) * correction));
    EXPECT_EQ(grid.solution[gridIndex(2, 2, 2)], grid.nextSolution[gridIndex(2, 2, 2)]);
}

TEST_P(Relax, TwoCallsOfOneSweepEqualOneCallOfTwo) {
    randomiseGrid(37, 11, 9, 4);
    static Grid start;
    start = grid;
    float once = 0.0f;
    relax(2, once);
    static Grid afterOneCall;
    afterOneCall = grid;
    // Both runs must start from the same bits, nextSolution included.
    grid = start;
    float twice = 0.0f;
    relax(1, twice);
    // gosa reports one sweep, not a running total, so this call replaces the first one's value and
    // must match the second sweep of relax(2).
    relax(1, twice);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(once), std::bit_cast<std::uint32_t>(twice));
    EXPECT_EQ(std::memcmp(&afterOneCall, &grid, sizeof grid), 0);
}

INSTANTIATE_TEST_SUITE_P(Kernels, Relax,
                         testing::ValuesIn(availableRelaxKernels().begin(), availableRelaxKernels().end()),
                         printedName);

}  // namespace
