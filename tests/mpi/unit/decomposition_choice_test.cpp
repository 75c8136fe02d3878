// The decomposition a run takes: the one asked for or measured faster, or
// the reason the ranks are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mpi/setup/decomposition_choice.h"
#include "mpi/setup/run_shape.h"

namespace {

struct ChoiceCase {
    std::int32_t jmax, kmax, ranks;
    Decomposition asked;
    bool accepted;
    std::string outcome;  // "1d 1x4", or the reason
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.jmax << "x" << c.kmax << " " << c.ranks; }

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, AskedForOrMeasuredFasterElseTheReason) {
    const ChoiceCase& c = GetParam();
    RunOptions o;
    o.imax = 8;
    o.jmax = c.jmax;
    o.kmax = c.kmax;
    o.decomposition = c.asked;
    DecompositionChoice choice{};
    std::string reason;
    ASSERT_EQ(chooseDecomposition(shapeOf(o, askedGrid(o)), c.ranks, choice, reason), c.accepted) << reason;
    if (c.accepted)
        EXPECT_EQ(std::string(decompositionName(choice.kind)) + " " + std::to_string(choice.grid.ranksJ) + "x" +
                      std::to_string(choice.grid.ranksK),
                  c.outcome);
    else
        EXPECT_EQ(reason, c.outcome);
}

using enum Decomposition;

INSTANTIATE_TEST_SUITE_P(
    Ranks, Choice,
    testing::Values(
        ChoiceCase{64, 64, 4, slabs, true, "1d 1x4"}, ChoiceCase{64, 64, 4, boxes, true, "2d 2x2"},
        ChoiceCase{64, 64, 15, chosen, true, "2d 3x5"}, ChoiceCase{64, 64, 61, chosen, true, "2d 1x61"},
        ChoiceCase{8, 5, 3, slabs, false,
                   "--grid 8x8x5 has 18 interior rows and each rank needs at least 7, so at most 2 ranks, but this run "
                   "has 3"},
        ChoiceCase{8, 5, 3, chosen, true, "2d 3x1"},
        ChoiceCase{8, 5, 19, chosen, false,
                   "--grid 8x8x5 has 6 x 3 interior rows (j x k) and each rank needs at least one, so at most 18 ranks "
                   "in 2d, but this run has 19"},
        ChoiceCase{8, 5, 17, boxes, false,
                   "--grid 8x8x5 has 6 x 3 interior rows (j x k), and 17 ranks do not split into Pj x Pk with Pj at "
                   "most 6 and Pk at most 3"},
        ChoiceCase{8, 4, 2, slabs, false,
                   "--grid 8x8x4 has 12 interior rows and each rank needs at least 7, so at most 1 rank, but this run "
                   "has 2"}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
