// Every kernel this CPU can run against the literal loop, bit for bit: gosa
// and both whole solution arrays after each sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <tuple>
#include <vector>

#include "grid_state.h"
#include "reference_relax.h"

namespace {

struct Solutions {
    std::vector<float> solution;
    std::vector<float> nextSolution;
};

Solutions saveSolutions() {
    return {{grid.solution, grid.solution + gridPoints}, {grid.nextSolution, grid.nextSolution + gridPoints}};
}

void restoreSolutions(const Solutions& s) {
    std::copy(s.solution.begin(), s.solution.end(), grid.solution);
    std::copy(s.nextSolution.begin(), s.nextSolution.end(), grid.nextSolution);
}

// Each sweep of the kernel starts where the reference's previous one ended
// and must end as the reference's does. Checking after every sweep matters:
// a wrong low bit of one sweep can be swamped in the next. Returns the last
// sweep's gosa.
std::uint32_t expectKernelMatchesReference(RelaxKernel kernel, std::int32_t sweeps) {
    EXPECT_TRUE(forceRelaxKernel(kernel));
    float expectedGosa = -1.0f;
    for (std::int32_t s = 0; s < sweeps; ++s) {
        const Solutions before = saveSolutions();
        referenceRelax(1, expectedGosa);
        const Solutions expected = saveSolutions();
        restoreSolutions(before);
        float gosa = -1.0f;
        relax(1, gosa);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(gosa), std::bit_cast<std::uint32_t>(expectedGosa)) << "sweep " << s;
        EXPECT_EQ(firstDifference(grid.solution, expected.solution.data()), -1) << "sweep " << s;
        EXPECT_EQ(firstDifference(grid.nextSolution, expected.nextSolution.data()), -1) << "sweep " << s;
        if (testing::Test::HasFailure()) break;
    }
    return std::bit_cast<std::uint32_t>(expectedGosa);
}

class StandardProblem : public testing::TestWithParam<std::tuple<RelaxKernel, std::int32_t>> {};

TEST_P(StandardProblem, MatchesReferenceAndKnownSum) {
    const auto [kernel, sweeps] = GetParam();
    configureStandard(128, 64, 64);
    EXPECT_EQ(expectKernelMatchesReference(kernel, sweeps), sweeps == 1 ? 0x3B5FF080u : 0x3ADD5188u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, StandardProblem,
                         testing::Combine(testing::ValuesIn(availableRelaxKernels().begin(),
                                                            availableRelaxKernels().end()),
                                          testing::Values(1, 200)),
                         [](const auto& info) {
                             return std::string(relaxKernelName(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_sweeps";
                         });

struct RandomCase {
    std::int32_t imax, jmax, kmax;
    std::uint32_t seed;
    std::int32_t sweeps;
};

// Row lengths around every vector width and remainder, a row through the
// last declared column, and the whole declared box.
constexpr RandomCase randomCases[] = {
    {3, 3, 3, 11, 3},   {4, 3, 3, 12, 3},  {5, 3, 3, 13, 3},  {6, 3, 3, 14, 3},   {7, 3, 3, 15, 3},
    {129, 3, 3, 16, 3}, {10, 5, 4, 17, 3}, {37, 6, 9, 18, 3}, {129, 65, 65, 19, 2},
};

class RandomData : public testing::TestWithParam<std::tuple<RelaxKernel, RandomCase>> {};

TEST_P(RandomData, MatchesReference) {
    const auto [kernel, c] = GetParam();
    randomiseGrid(c.imax, c.jmax, c.kmax, c.seed);
    expectKernelMatchesReference(kernel, c.sweeps);
}

INSTANTIATE_TEST_SUITE_P(Kernels, RandomData,
                         testing::Combine(testing::ValuesIn(availableRelaxKernels().begin(),
                                                            availableRelaxKernels().end()),
                                          testing::ValuesIn(randomCases)),
                         [](const auto& info) {
                             const RandomCase& c = std::get<1>(info.param);
                             return std::string(relaxKernelName(std::get<0>(info.param))) + "_" +
                                    std::to_string(c.imax) + "x" + std::to_string(c.jmax) + "x" +
                                    std::to_string(c.kmax);
                         });

}  // namespace
